// The bench as the database dialogs find a fresh installation (the stand-in
// servers take the first "port" line of my.ini, so [mysqld] comes first): the shipped
// my.ini, phpMyAdmin's configuration, the redo logs of the shipped data
// folder and its accounts, all with the initial password.
#pragma once

#include <string>

#include "panel/core/main_window/tform1.h"
#include "tests/panel/dialog_bench/dialog_bench.h"

#ifndef REFEREE_DIR
#define REFEREE_DIR "."
#endif

namespace mysqltest {

inline constexpr const char* kInitialPassword = "dorb";

inline void PrepareFreshInstallation(bench::DialogBench& bench) {
    testsupport::write_file(bench.path("mysql\\my.ini"),
                            "# shipped settings\r\n[mysqld]\r\nport=" + std::to_string(bench.tree().db_port) +
                                "\r\nbind-address=0.0.0.0\r\ncharacter-set-server=utf8\r\ndefault-storage-engine=MYISAM\r\n"
                                "max_allowed_packet=1M\r\n# keep me\r\n\r\n[mysqldump]\r\nquick\r\n[client]\r\nport=3306\r\n");
    CreateDirectoryA(bench.path("phpMyAdmin").c_str(), nullptr);
    testsupport::write_file(bench.path("phpMyAdmin\\config.inc.php"),
                            "<?php\r\n$cfg['blowfish_secret'] = 'shipped';\r\n$i = 0;\r\n");
    testsupport::write_file(bench.path("mysql\\data\\ib_logfile0"), "redo 0");
    testsupport::write_file(bench.path("mysql\\data\\ib_logfile1"), "redo 1");
    for (const char* account : {"vantora_root@localhost", "root@localhost", "root@127.0.0.1", "root@::1"}) {
        std::string a = account;
        bench.SetMysqlAccount(a.substr(0, a.find('@')), a.substr(a.find('@') + 1), kInitialPassword);
    }
}

// my.ini as the dialog left it, for the database server's option reader
// (tests/panel/config_writers/referees.py).
inline void KeepMyIni(bench::DialogBench& bench, const std::string& name) {
    const std::string folder = std::string(REFEREE_DIR) + "\\mysql";
    CreateDirectoryA(REFEREE_DIR, nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_TRUE(testsupport::write_file(folder + "\\" + name + ".ini", testsupport::read_file(bench.path("mysql\\my.ini"))));
}

// The panel's superuser password as stored in the settings.
inline std::string StoredPanelPassword(TForm1& main) {
    return main.DecryptString(formkit::narrow(main.GetSetting(L"general", L"mysql_p")));
}

}  // namespace mysqltest
