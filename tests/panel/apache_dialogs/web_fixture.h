// The bench as the web-server dialogs find an installation: PHP's two
// templates and a php.ini beside them, the include folder of the web
// server; and the road to the referees: each case's include files or
// php.ini with what PHP must read from it, copied into the build tree.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "panel/core/main_window/tform1.h"
#include "tests/panel/dialog_bench/dialog_bench.h"

#ifndef REFEREE_DIR
#define REFEREE_DIR "."
#endif

namespace webtest {

// A template as PHP ships them, cut down: documentation comments (some
// with colons and "key = value" examples), commented and active extension
// lines, and keys in several sections.
inline std::string PhpTemplate(const std::string& flavour) {
    return "[PHP]\r\n"
           ";;;;;;;;;;;;;;;;;;;\r\n"
           "; About php.ini   ;\r\n"
           ";;;;;;;;;;;;;;;;;;;\r\n"
           "; Quick Reference\r\n"
           "; display_errors\r\n"
           ";   Default Value: On\r\n"
           ";   Production Value: Off\r\n"
           "; flavour: " + flavour + "\r\n"
           "engine = On\r\n"
           "short_open_tag = Off\r\n"
           "precision = 14\r\n"
           "memory_limit = 128M\r\n"
           "max_execution_time = 30\r\n"
           "error_reporting = E_ALL & ~E_DEPRECATED & ~E_STRICT\r\n"
           "display_errors = Off\r\n"
           "display_startup_errors = Off\r\n"
           "log_errors = On\r\n"
           ";error_log = php_errors.log\r\n"
           "upload_max_filesize = 2M\r\n"
           "allow_url_fopen = On\r\n"
           "disable_functions =\r\n"
           "disable_classes =\r\n"
           ";open_basedir =\r\n"
           "; Directory in which the loadable extensions (modules) reside.\r\n"
           "; extension_dir = \"./\"\r\n"
           ";extension_dir = \"ext\"\r\n"
           "; Notes: extension=modulename\r\n"
           ";extension=bz2\r\n"
           ";extension=curl\r\n"
           "extension=php_mbstring.dll\r\n"
           ";extension=php_mysql.dll\r\n"
           ";extension=php_mysqli.dll\r\n"
           ";extension=php_pdo_mysql.dll\r\n"
           "\r\n"
           "[Date]\r\n"
           ";date.timezone =\r\n"
           "\r\n"
           "[mail function]\r\n"
           "SMTP = localhost\r\n"
           "smtp_port = 25\r\n"
           ";sendmail_from = me@example.com\r\n"
           "\r\n"
           "[Session]\r\n"
           "session.name = PHPSESSID\r\n"
           ";session.save_path = \"/tmp\"\r\n"
           "\r\n"
           "[MySQLi]\r\n"
           "mysqli.default_port = 3306\r\n";
}

inline void PrepareWebInstallation(bench::DialogBench& bench) {
    CreateDirectoryA(bench.path("php").c_str(), nullptr);
    CreateDirectoryA(bench.path("php\\ext").c_str(), nullptr);
    CreateDirectoryA(bench.path("Apache2\\conf\\vantora").c_str(), nullptr);
    testsupport::write_file(bench.path("php\\php.ini-production"), PhpTemplate("production"));
    testsupport::write_file(bench.path("php\\php.ini-development"), PhpTemplate("development"));
    testsupport::write_file(bench.path("php\\php.ini"), PhpTemplate("installed"));
}

inline std::string Read(bench::DialogBench& bench, const std::string& relative) {
    return testsupport::read_file(bench.path(relative));
}

inline void MakeFolders(const std::string& path) {
    std::string built;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if ((i == path.size() || path[i] == '\\') && built.size() > 2) CreateDirectoryA(built.c_str(), nullptr);
        if (i < path.size()) built += path[i];
    }
}

// The three include files as the dialogs left them, for Apache's parser.
inline void KeepApacheCase(bench::DialogBench& bench, const std::string& name) {
    const std::string target = std::string(REFEREE_DIR) + "\\apache\\" + name + "\\";
    MakeFolders(target);
    for (const char* file : {"general.conf", "vhosts.conf", "ssl.conf"})
        EXPECT_TRUE(testsupport::write_file(target + file, Read(bench, std::string("Apache2\\conf\\vantora\\") + file)))
            << name << " " << file;
}

inline std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// php.ini as the dialogs left it, with the values PHP must read from it
// (a value "expr:E_ALL & ~E_NOTICE" is what PHP makes of that expression)
// and the extensions it must try to load, exactly.
inline void KeepPhpCase(bench::DialogBench& bench, const std::string& name,
                        const std::map<std::string, std::string>& values, const std::vector<std::string>& extensions) {
    const std::string target = std::string(REFEREE_DIR) + "\\php\\" + name + "\\";
    MakeFolders(target);
    EXPECT_TRUE(testsupport::write_file(target + "php.ini", Read(bench, "php\\php.ini")));
    std::string json = "{\"values\": {";
    bool first = true;
    for (const auto& [key, value] : values) {
        json += (first ? "" : ", ") + JsonText(key) + ": " + JsonText(value);
        first = false;
    }
    json += "}, \"extensions\": [";
    for (std::size_t i = 0; i < extensions.size(); ++i) json += (i ? ", " : "") + JsonText(extensions[i]);
    json += "]}\n";
    EXPECT_TRUE(testsupport::write_file(target + "expect.json", json));
}

}  // namespace webtest
