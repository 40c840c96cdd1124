// The main window's configuration writers: they read the settings, render
// the files and write them. None restarts a server; the caller decides.
#include <windows.h>

#include "panel/core/config_writers/apache_config.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/config_writers/mysql_tuning.h"
#include "panel/core/config_writers/tolvane_config.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"

namespace {

// Used for the mail server's values and the MySQL profile name; the Apache writer converts to
// UTF-8 instead.
std::string ansi(const std::wstring& text) { return panel::ToCodePage(text, CP_ACP); }

}  // namespace

// Collects everything into one settings object first, then renders, then writes. ProgramFolder has
// to end with a backslash, since the relative paths are appended to it directly.
void TForm1::WriteApacheConfig() {
    // Apache on Windows takes the paths of its configuration as UTF-8.
    auto utf8 = [](const std::wstring& text) { return panel::ToCodePage(text, CP_UTF8); };
    panel::ApacheSettings s;
    auto apache = [&](const wchar_t* key) { return utf8(GetSetting(L"apache_settings", key)); };
    // The short form can come back empty; the long folder name then takes its place, so the
    // setting still names the program folder.
    s.short_folder = utf8(panel::short_path_form(ProgramFolder));
    if (s.short_folder.empty()) s.short_folder = utf8(ProgramFolder);
    s.servername = apache(L"servername");
    s.serverroot = apache(L"serverroot");
    s.port = apache(L"port");
    s.apache_ssl = apache(L"apache_ssl");
    s.sslport = apache(L"sslport");
    s.docroot = apache(L"docroot");
    s.options = apache(L"options");
    s.allowoverride = apache(L"allowoverride");
    s.errorlog = apache(L"errorlog");
    s.error_loglevel = apache(L"error_loglevel");
    s.accesslog = apache(L"accesslog");
    s.access_loglevel = apache(L"access_loglevel");
    s.page404 = apache(L"404_page");
    s.page401 = apache(L"401_page");
    s.page403 = apache(L"403_page");
    s.page500 = apache(L"500_page");
    s.KeepAliveOn = apache(L"KeepAliveOn");
    s.KeepAliveDelay = apache(L"KeepAliveDelay");
    s.ThreadsPerChild = apache(L"ThreadsPerChild");
    s.MaxRequestsPerChild = apache(L"MaxRequestsPerChild");
    s.ssl_certfile = apache(L"ssl_certfile");
    s.ssl_keyfile = apache(L"ssl_keyfile");
    s.ssl_chain = apache(L"ssl_chain");
    s.weitere = apache(L"weitere");
    s.weitere_ssl = apache(L"weitere_ssl");
    // These four come from the "general" and "addons" sections, so they bypass the apache helper,
    // which is tied to "apache_settings".
    s.apache_localhost = utf8(GetSetting(L"general", L"apache_localhost"));
    s.phpmyadmin_localhost = utf8(GetSetting(L"general", L"phpmyadmin_localhost"));
    s.python_install = utf8(GetSetting(L"addons", L"python_install"));
    s.perl_install = utf8(GetSetting(L"addons", L"perl_install"));

    // ZQuery1 is a shared member that WriteTolvaneConfig also uses with its own SQL, so neither
    // method may run inside the other's loop. Without ORDER BY, the hosts are collected in
    // whatever order the database returns them.
    ZQuery1.set_sql(L"SELECT * FROM vhost");
    for (ZQuery1.open(); !ZQuery1.eof(); ZQuery1.next()) {
        // Reads the row the query stands on, so all columns of a host must be fetched before
        // next() moves on.
        auto f = [&](const wchar_t* column) { return utf8(ZQuery1.field(column)); };
        panel::ApacheVirtualHost h;
        h.hostip = f(L"hostip");
        h.port = f(L"port");
        h.ssl = f(L"ssl");
        h.ssl_certfile = f(L"ssl_certfile");
        h.ssl_keyfile = f(L"ssl_keyfile");
        h.ssl_chain = f(L"ssl_chain");
        h.servername = f(L"servername");
        h.serveralias = f(L"serveralias");
        h.docroot = f(L"docroot");
        h.options = f(L"options");
        h.allowoverride = f(L"allowoverride");
        h.weitere = f(L"weitere");
        h.KeepAliveOn = f(L"KeepAliveOn");
        h.KeepAliveDelay = f(L"KeepAliveDelay");
        h.errorlog = f(L"errorlog");
        h.error_loglevel = f(L"error_loglevel");
        h.accesslog = f(L"accesslog");
        h.access_loglevel = f(L"access_loglevel");
        h.e404_page = f(L"e404_page");
        h.e401_page = f(L"e401_page");
        h.e403_page = f(L"e403_page");
        h.e500_page = f(L"e500_page");
        s.hosts.push_back(std::move(h));
    }
    ZQuery1.close();

    // Every value is checked before the first file is touched.
    const panel::ApacheConfigFiles files = panel::render_apache_config(s);
    const std::wstring folder = ProgramFolder + L"Apache2\\conf\\vantora\\";
    panel::write_config_file(folder + L"general.conf", files.general);
    panel::write_config_file(folder + L"vhosts.conf", files.vhosts);
    panel::write_config_file(folder + L"ssl.conf", files.ssl);
}

// Reads or starts the ini text, lets rewrite_tolvane_ini work on it in memory, and writes at the
// end. A setting refused there throws before the ini or the access list is written.
void TForm1::WriteTolvaneConfig() {
    const std::wstring folder = ProgramFolder + L"Tolvane\\";
    const std::wstring ini = folder + L"Tolvane.ini";
    // A first set-up finds no configuration: it starts from the default one.
    const bool missing = GetFileAttributesW(ini.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
    // Only "file not found" selects the default text. Any other failure, such as a missing folder
    // or denied access, goes to read_config_file, so an existing configuration that cannot be
    // examined is not replaced by the default.
    const std::string original = missing ? std::string(panel::kDefaultTolvaneIni) : panel::read_config_file(ini);

    panel::TolvaneConfigSettings s;
    s.folder = ansi(panel::short_path_form(folder));
    // rewrite_tolvane_ini joins folder and path without a separator, so "C:\X" must become "C:\X\"
    // to give "C:\X\QUEUE". An empty folder stays empty, because a lone backslash would turn the
    // paths into ones from the drive's root.
    if (!s.folder.empty() && s.folder.back() != '\\') s.folder += '\\';
    s.hostname = ansi(GetSetting(L"mail_settings", L"hostname"));
    s.imap = ansi(GetSetting(L"mail_settings", L"imap"));
    s.pop3 = ansi(GetSetting(L"mail_settings", L"pop3"));
    s.smtp = ansi(GetSetting(L"mail_settings", L"smtp"));
    ZQuery1.set_sql(L"SELECT domain FROM mail_domains");
    // Row order matters: after the host name, the rewrite lists the domains from the last row to
    // the first and skips repeats. Rows a.test, b.test come out as b.test, a.test.
    for (ZQuery1.open(); !ZQuery1.eof(); ZQuery1.next()) s.domains.push_back(ansi(ZQuery1.field(0)));
    ZQuery1.close();

    const std::string text = panel::rewrite_tolvane_ini(original, s);
    // An unchanged file is not written again. The test for missing is needed because the default
    // text exists only in memory, so even an unchanged result has to reach the disk.
    if (missing || text != original) panel::write_config_file(ini, text);

    // The access list is written only when absent, so later edits to it survive further runs.
    const std::wstring acl = folder + L"TOLVANES.ACL";
    if (GetFileAttributesW(acl.c_str()) == INVALID_FILE_ATTRIBUTES)
        panel::write_config_file(acl, panel::kDefaultSmtpAccessList);
}

void TForm1::OptimizeMySQL(const std::wstring& profile) {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx requires the structure's size to be set beforehand and fails without
    // it.
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    // The shift turns bytes into mebibytes: 8589934592 >> 20 is 8192, which is tier 5 in all three
    // profiles. An unknown profile leaves my.ini as it is.
    panel::write_mysql_tuning(ProgramFolder + L"mysql\\my.ini", ansi(profile), status.ullTotalPhys >> 20);
}
