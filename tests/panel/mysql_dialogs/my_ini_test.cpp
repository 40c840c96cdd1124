/*
 * Writes a small my.ini, reads and changes it through panel::MyIni, and compares the saved file as
 * a whole, so a disturbed untouched line shows up as clearly as a wrong value.
 */
#include <gtest/gtest.h>

#include "panel/dialogs/mysql/my_ini.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Keys are found as the server finds its options; every other byte stays.
TEST(MyIniText, ChangesOnlyTheKeysItSets) {
    testsupport::ScratchDir dir("myini");
    const std::string path = dir.file("my.ini");
    testsupport::write_file(path,
                            "# top\r\n[client]\r\nport=1\r\n[MySQLd]\r\nBind_Address = 0.0.0.0\r\n; note\r\nkey_buffer=8M\r\n"
                            "\r\n[mysqldump]\r\nquick");
    panel::MyIni ini(paneltest::wide(path));
    // Case is ignored and '-' equals '_', so this finds Bind_Address under [MySQLd]; the value
    // comes back without the blank before it.
    EXPECT_EQ(ini.Get("mysqld", "bind-address"), "0.0.0.0");
    EXPECT_EQ(ini.Get("mysqld", "port"), std::nullopt);
    EXPECT_EQ(ini.Get("client", "port"), "1");
    ini.Set("mysqld", "bind-address", "127.0.0.1");
    ini.Set("mysqld", "port", "3307");
    // An empty value keeps its key, as "tmp_table_size=".
    ini.Set("mysqld", "tmp_table_size", "");
    // This section ends in "quick" without a line end, which has to be added before the new key
    // can follow.
    ini.Set("mysqldump", "max_allowed_packet", "16M");
    ini.Set("server", "x", "y");
    // A line break would smuggle in a second option; the refused call leaves 3307 standing.
    EXPECT_THROW(ini.Set("mysqld", "port", "1\r\nskip-grant-tables"), std::invalid_argument);
    ini.Save();
    EXPECT_EQ(testsupport::read_file(path),
              "# top\r\n[client]\r\nport=1\r\n[MySQLd]\r\nBind_Address =127.0.0.1\r\n; note\r\nkey_buffer=8M\r\n"
              "port=3307\r\ntmp_table_size=\r\n\r\n[mysqldump]\r\nquick\r\nmax_allowed_packet=16M\r\n[server]\r\nx=y\r\n");
}

}  // namespace
