/*
 * Checks the settings store against a scratch copy of the shipped SQLite database and against
 * databases that are missing or empty. The first tests pin the tables, columns and keys, so a
 * change to the shipped file has to be matched here. The others go through read_setting, which
 * takes the connection, and write_setting, which takes a query shared by the caller, and check
 * what is stored, which tables are refused and that reads do not disturb an open query. Failures
 * are expected as DatabaseError.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "panel/core/settings/settings_access.h"
#include "panel/core/settings/sqlite_database.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::wide;

namespace {

// A copy of the shipped database, connected.
class ShippedSettings : public ::testing::Test {
protected:
    // The path must be set before connect. Each test gets a fresh copy, so what one test writes is
    // not seen by the next.
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir.path()));
        connection.set_database(wide(dir.file("settings.s3db")));
        connection.connect();
    }

    // Returns the first field of each row as text, in the order the statement yields them, so
    // comparing the result with a list also checks the order. No rows give an empty vector.
    std::vector<std::wstring> column_of(const std::wstring& sql) {
        SqliteQuery q(connection);
        q.set_sql(sql);
        std::vector<std::wstring> values;
        for (q.open(); !q.eof(); q.next()) values.push_back(q.field(0));
        return values;
    }

    // Members are destroyed in reverse order, so the connection goes before the folder that holds
    // its file.
    testsupport::ScratchDir dir{"settings"};
    SqliteConnection connection;
};

TEST_F(ShippedSettings, HoldsEveryTableWithItsColumns) {
    const std::map<std::wstring, std::vector<std::wstring>> tables = {
        {L"general", {L"setting", L"value"}},
        {L"apache_settings", {L"setting", L"value"}},
        {L"addons", {L"setting", L"value"}},
        {L"mail_settings", {L"setting", L"value"}},
        {L"vhost",
         {L"id", L"hostip", L"port", L"servername", L"serveralias", L"docroot", L"errorlog", L"error_loglevel",
          L"accesslog", L"access_loglevel", L"e404_page", L"e401_page", L"e403_page", L"e500_page", L"options",
          L"allowoverride", L"ThreadsPerChild", L"MaxRequestsPerChild", L"KeepAliveOn", L"KeepAliveDelay", L"ssl",
          L"perf_default", L"ssl_certfile", L"ssl_keyfile", L"ssl_chain", L"weitere"}},
        {L"php_settings", {L"section", L"setting", L"description"}},
        {L"hosts", {L"domain"}},
        {L"mail_user", {L"username", L"passwort", L"name", L"smtp", L"pop3"}},
        {L"mail_domains", {L"domain"}},
        {L"versions", {L"program", L"version"}},
    };
    for (const auto& [table, columns] : tables) {
        EXPECT_EQ(column_of(L"SELECT name FROM pragma_table_info('" + table + L"')"), columns)
            << formkit::narrow(table);
    }
}

TEST_F(ShippedSettings, EveryCatalogueKeyIsPresentOnce) {
    const std::map<std::wstring, std::vector<std::wstring>> keys = {
        {L"general",
         {L"apache_service", L"mysql_service", L"tolvane_service", L"filezilla_service", L"apache_install",
          L"mysql_install", L"tolvane_install", L"filezilla_install", L"apache_localhost", L"phpmyadmin_localhost",
          L"check_updates", L"show_default_vhosts", L"hints_off", L"hint_delay", L"auto_execcgi", L"proxy",
          L"proxyhost", L"proxyport", L"theme", L"lang", L"firstrun_done", L"mysql_p", L"mysql_initial_p", L"mysql_p1",
          L"service_p", L"download_server", L"oneclick_admin_p"}},
        {L"apache_settings",
         {L"docroot", L"serverroot", L"port", L"servername", L"hostip", L"allowoverride", L"options", L"accesslog",
          L"access_loglevel", L"errorlog", L"error_loglevel", L"401_page", L"403_page", L"404_page", L"500_page",
          L"ThreadsPerChild", L"MaxRequestsPerChild", L"KeepAliveOn", L"KeepAliveDelay", L"weitere", L"weitere_ssl",
          L"apache_ssl", L"sslport", L"ssl_certfile", L"ssl_keyfile", L"ssl_chain", L"sec_mode", L"cgi_need",
          L"vhost_count"}},
        {L"addons",
         {L"python_install", L"perl_install", L"ruby_install", L"sqlitebrowser_install", L"workbench_install"}},
        {L"mail_settings", {L"hostname", L"smtp", L"pop3", L"imap"}},
    };
    for (const auto& [table, names] : keys) {
        // Sorting by rowid and comparing whole lists catches missing, extra, doubled and reordered
        // keys alike. A new key has to be added to the list above at its place in the table.
        std::vector<std::wstring> shipped = column_of(L"SELECT setting FROM " + table + L" ORDER BY rowid");
        EXPECT_EQ(shipped, names) << formkit::narrow(table);
    }
    // Start-up reads these; an empty lang means "follow the system".
    EXPECT_EQ(read_setting(connection, L"general", L"lang"), L"");
    EXPECT_EQ(read_setting(connection, L"general", L"theme"), L"Windows-Standard");
}

// An absent key reads as empty and does not throw. The first write has to insert the row and the
// second to replace its value: the key then reads "0" and the count is 1, where two inserts would
// give 2.
TEST_F(ShippedSettings, MissingKeyReadsEmptyAndUpdatesKeepOneRow) {
    SqliteQuery shared(connection);
    EXPECT_EQ(read_setting(connection, L"general", L"never_written"), L"");
    write_setting(shared, L"general", L"never_written", L"1");
    write_setting(shared, L"general", L"never_written", L"0");
    EXPECT_EQ(read_setting(connection, L"general", L"never_written"), L"0");
    EXPECT_EQ(column_of(L"SELECT COUNT(*) FROM general WHERE setting = 'never_written'"),
              std::vector<std::wstring>{L"1"});
}

TEST_F(ShippedSettings, ValuesRoundTripUnchanged) {
    SqliteQuery shared(connection);
    // Each value is troublesome in its own way: backslashes, both kinds of quotes with SQL text,
    // characters outside the basic plane (U+1F600 takes two UTF-16 units), a line break, and an
    // empty string. All go to the same key, so the empty one must also overwrite what stood there.
    const std::vector<std::wstring> values = {
        L"C:\\Program Files\\Vantora\\htdocs\\",
        L"it's \"quoted\"'; DROP TABLE general; --",
        L"Grüße aus Köln – ½ € 日本語 \U0001F600",
        L"line one\r\nline two",
        L"",
    };
    for (const std::wstring& value : values) {
        write_setting(shared, L"apache_settings", L"docroot", value);
        EXPECT_EQ(read_setting(connection, L"apache_settings", L"docroot"), value) << formkit::narrow(value);
    }
    // Keys are values too.
    write_setting(shared, L"mail_settings", L"o'brien\\key", L"x");
    EXPECT_EQ(read_setting(connection, L"mail_settings", L"o'brien\\key"), L"x");
}

// SQL cannot bind a table name as a parameter, so the name is checked against a fixed set before
// use. vhost exists but is no key/value table, and "General" shows that the check is
// case-sensitive although SQLite's own table names are not.
TEST_F(ShippedSettings, OnlyTheFourKeyValueTablesAreAccepted) {
    SqliteQuery shared(connection);
    for (const std::wstring& table :
         {std::wstring(L"vhost"), std::wstring(L"General"), std::wstring(L"general; DROP TABLE general"),
          std::wstring(L""), std::wstring(L"sqlite_master")}) {
        // Written as try and catch because the message is checked too: for vhost it must contain
        // "vhost" in quotes followed by "is not a settings table". Coming back without an
        // exception is recorded as a failure.
        try {
            read_setting(connection, table, L"lang");
            ADD_FAILURE() << "read from " << formkit::narrow(table);
        } catch (const DatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + formkit::narrow(table) + "\" is not a settings table"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_THROW(write_setting(shared, table, L"lang", L"de"), DatabaseError);
    }
    // The general table is still there and readable after the name that carried a DROP statement.
    EXPECT_EQ(read_setting(connection, L"general", L"theme"), L"Windows-Standard");
}

// A caller may read settings while it walks through the rows of the shared query, so read_setting
// must not reuse or move that query.
TEST_F(ShippedSettings, ReadingASettingLeavesTheSharedQueryOnItsRow) {
    SqliteQuery shared(connection);
    for (const wchar_t* domain : {L"a.test", L"b.test", L"c.test"}) {
        shared.set_sql(L"INSERT INTO hosts (domain) VALUES (:domain)");
        shared.bind("domain", domain);
        shared.exec_sql();
    }
    shared.set_sql(L"SELECT domain FROM hosts ORDER BY domain");
    shared.open();
    // open stands on a.test, so this moves to b.test, the row that must still be current after the
    // read below.
    shared.next();
    EXPECT_EQ(read_setting(connection, L"general", L"proxy"), L"default");
    EXPECT_EQ(shared.field(L"domain"), L"b.test");
    shared.next();
    EXPECT_EQ(shared.field(0), L"c.test");
    // Steps past c.test. Reaching the end here also means that hosts held no rows besides the
    // three inserted.
    shared.next();
    EXPECT_TRUE(shared.eof());
}

// SQLite creates a missing file by default, so connect has to ask for an existing one. Otherwise a
// wrong path would leave an empty database behind and the error would show up only later. Reading
// through the unconnected object throws as well.
TEST(SettingsConnection, MissingDatabaseIsAnErrorAndIsNotCreated) {
    testsupport::ScratchDir dir("nosettings");
    SqliteConnection connection;
    connection.set_database(wide(dir.file("settings.s3db")));
    EXPECT_THROW(connection.connect(), DatabaseError);
    EXPECT_FALSE(testsupport::file_exists(dir.file("settings.s3db")));
    EXPECT_THROW(read_setting(connection, L"general", L"lang"), DatabaseError);
}

TEST(SettingsConnection, ForeignDatabaseFailsOnAccess) {
    testsupport::ScratchDir dir("foreign");
    testsupport::write_file(dir.file("settings.s3db"), "");  // an empty file is an empty database
    SqliteConnection connection;
    connection.set_database(wide(dir.file("settings.s3db")));
    // Succeeds, since connecting does not check for the settings tables. The missing general table
    // is noticed only by the first read.
    connection.connect();
    EXPECT_THROW(read_setting(connection, L"general", L"lang"), DatabaseError);
}

}  // namespace
