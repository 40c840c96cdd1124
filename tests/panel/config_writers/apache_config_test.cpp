/*
 * Renders panel settings into the three Apache configuration texts, general, vhosts and ssl, and
 * checks them by two routes. The direct tests start from base_settings, change some fields and
 * call render_apache_config, then compare the result or expect a ConfigValueError. The
 * ApacheWriterRoad tests go through TForm1: they store values in a scratch copy of settings.s3db,
 * call WriteApacheConfig and read the files back with conf. Values have to be stored before that
 * call, as it takes no arguments.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "golden_files.h"
#include "panel/core/config_writers/apache_config.h"
#include "panel/core/config_writers/config_value_check.h"
#include "panel/core/main_window/tform1.h"
#include "tests/panel/panel_test_support.h"

using panel::ApacheSettings;
using panel::ApacheVirtualHost;

namespace {

// The shipped defaults with the folders a first set-up stores.
ApacheSettings base_settings() {
    // Fields not named here, such as hosts, ssl_chain, weitere and weitere_ssl, keep what
    // ApacheSettings gives them; a case that needs them sets them itself.
    ApacheSettings s;
    s.short_folder = "C:\\VANTORA\\";
    s.servername = "localhost";
    s.serverroot = "C:\\Vantora\\Apache2";
    s.port = "80";
    s.apache_ssl = "1";
    s.sslport = "443";
    s.docroot = "C:\\Vantora\\htdocs";
    s.options = "-Indexes +ExecCGI";
    s.allowoverride = "All";
    s.errorlog = "logs/error.log";
    s.error_loglevel = "warn";
    s.accesslog = "logs/access.log";
    s.access_loglevel = "common";
    s.page404 = s.page401 = s.page403 = s.page500 = "default";
    s.KeepAliveOn = "0";
    s.KeepAliveDelay = "5";
    s.ThreadsPerChild = "300";
    s.MaxRequestsPerChild = "0";
    s.ssl_certfile = "conf/ssl/localhost.crt";
    s.ssl_keyfile = "conf/ssl/localhost.key";
    s.apache_localhost = "1";
    s.phpmyadmin_localhost = "1";
    s.python_install = s.perl_install = "0";
    return s;
}

// A complete host with SSL off. Refusal cases spoil one field of it, so the rest must stay
// acceptable or they would pass for the wrong reason.
ApacheVirtualHost plain_host() {
    ApacheVirtualHost h;
    h.hostip = "*";
    h.port = "80";
    h.ssl = "0";
    h.servername = "site.example";
    h.serveralias = "www.site.example site.local";
    // A trailing backslash would escape the closing quote.
    h.docroot = "C:\\Vantora\\htdocs\\site\\";
    h.options = "Indexes FollowSymLinks";
    h.allowoverride = "None";
    // A bare LF parts the two directives here, while further_directives_utf8 uses CRLF, so the
    // renderer meets both line ends.
    h.weitere = "DirectoryIndex index.php index.html\nAddDefaultCharset UTF-8";
    h.KeepAliveOn = "1";
    h.KeepAliveDelay = "15";
    h.errorlog = "logs/site-error.log";
    h.error_loglevel = "warn";
    h.accesslog = "logs/site-access.log";
    h.access_loglevel = "combined";
    h.e404_page = "/missing.html";
    h.e401_page = h.e403_page = h.e500_page = "default";
    return h;
}

// Overrides only what differs from plain_host; KeepAliveDelay, the log fields and the 401 and 403
// pages come from there. With SSL on and no port, the renderer has to settle which port the host
// block gets.
ApacheVirtualHost ssl_host_without_port() {
    ApacheVirtualHost h = plain_host();
    h.hostip = "127.0.0.1";
    h.port = "";
    h.ssl = "1";
    h.ssl_certfile = "conf/ssl/site.crt";
    h.ssl_keyfile = "conf/ssl/site.key";
    h.ssl_chain = "c.pm";  // four characters: enough for a host block
    h.servername = "secure.example";
    h.serveralias = "";
    h.docroot = "C:\\Vantora\\htdocs\\secure";
    h.options = "-Indexes";
    h.allowoverride = "AuthConfig";
    h.weitere = "";
    h.KeepAliveOn = "0";
    h.e404_page = "";  // empty counts as the server's own page
    h.e500_page = "/oops.html";
    return h;
}

// One entry of the golden table. The name is also the folder of the expected files: "defaults" is
// compared with apache\defaults\general.conf and its two neighbours, so renaming an entry means
// moving its folder.
struct GoldenCase {
    const char* name;
    std::function<void(ApacheSettings&)> change;
};

const GoldenCase kGoldenCases[] = {
    {"defaults", [](ApacheSettings&) {}},
    {"perl_hosts_no_ssl",
     [](ApacheSettings& s) {
         // Main SSL is off while the second host below has ssl "1", so the golden files pin how
         // the two switches act together.
         s.apache_ssl = "0";
         s.apache_localhost = "0";
         s.phpmyadmin_localhost = "0";
         s.perl_install = "1";
         s.options = "";
         s.allowoverride = "";
         s.page404 = "/errors/404.html";
         s.page401 = "";
         s.page500 = "/errors/500.html";
         s.KeepAliveOn = "1";
         s.hosts = {plain_host(), ssl_host_without_port()};
     }},
    {"python_perl_ssl_chain",
     [](ApacheSettings& s) {
         s.python_install = "1";
         s.perl_install = "1";
         s.options = "-Indexes";
         // As long as the "c.pm" of ssl_host_without_port, so the two cases together pin two
         // different minimum lengths.
         s.ssl_chain = "abcd";  // four characters: too short for the main SSL host
         ApacheVirtualHost h = plain_host();
         h.port = "8080";
         h.options = "";
         h.weitere = "";
         s.hosts = {h};
     }},
    {"ssl_chain_written",
     [](ApacheSettings& s) {
         s.apache_localhost = "0";
         s.ssl_chain = "conf/ssl/chain.pem";
         s.docroot = "C:\\Vantora\\htdocs\\";
     }},
    // A document root with an umlaut (UTF-8, as Apache on Windows reads
    // it), and further directives of the main server, the SSL host and a
    // host, each with a section of its own.
    {"further_directives_utf8",
     [](ApacheSettings& s) {
         // \xC3\xBC is the ü in UTF-8. The escape \xBC ends at the t because that is no hex digit;
         // a letter from a to f in its place would be read as part of the escape.
         s.docroot = "C:\\Vantora\\htdocs\\M\xC3\xBCtze";
         s.weitere = "<IfModule headers_module>\r\n  Header set X-Main 1\r\n</IfModule>";
         s.weitere_ssl = "<Location /secure>\r\n  Header set X-Ssl 1\r\n</Location>";
         ApacheVirtualHost h = plain_host();
         h.weitere = "<Directory \"C:\\Vantora\\htdocs\\site\\data\">\r\n  Options -Indexes\r\n</Directory>";
         s.hosts = {h};
     }},
};

TEST(ApacheConfig, MatchesGoldenFilesAcrossTheSettings) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        ApacheSettings s = base_settings();
        c.change(s);
        const panel::ApacheConfigFiles files = panel::render_apache_config(s);
        const std::string folder = std::string("apache\\") + c.name + "\\";
        // A mismatch in expect_golden does not end this test, so one run reports each of the three
        // texts that differs, for every entry.
        configtest::expect_golden(folder + "general.conf", files.general);
        configtest::expect_golden(folder + "vhosts.conf", files.vhosts);
        configtest::expect_golden(folder + "ssl.conf", files.ssl);
    }
}

// Values that would end their line, their quotes or their block.
TEST(ApacheConfig, RefusesValuesThatWouldBreakOutOfTheirDirective) {
    // Each entry spoils one value of settings that otherwise render, as the "defaults" golden case
    // shows, so the exception can be put down to that value.
    const std::pair<const char*, std::function<void(ApacheSettings&)>> cases[] = {
        {"quote in docroot", [](ApacheSettings& s) { s.docroot = "C:\\www\" \nInclude C:\\evil.conf"; }},
        {"line break in servername", [](ApacheSettings& s) { s.servername = "a.example\r\nLoadModule x y"; }},
        {"LF in a log path", [](ApacheSettings& s) { s.errorlog = "logs/e.log\nInclude x"; }},
        {"blank in the port", [](ApacheSettings& s) { s.port = "80 8080"; }},
        {"closing tag in an error page", [](ApacheSettings& s) { s.page404 = "\"</Directory>"; }},
        {"closing tag in the options", [](ApacheSettings& s) { s.options = "None\n</Directory>"; }},
        {"angle bracket in allowoverride", [](ApacheSettings& s) { s.allowoverride = "All>"; }},
        {"host docroot closing its block",
         [](ApacheSettings& s) {
             ApacheVirtualHost h = plain_host();
             h.docroot = "C:\\www\">\n</Directory>";
             s.hosts = {h};
         }},
        {"host address closing the tag",
         [](ApacheSettings& s) {
             ApacheVirtualHost h = plain_host();
             // The port is appended to the address, so the tag would read <VirtualHost *:80>:80>
             // and end too early.
             h.hostip = "*:80>";
             s.hosts = {h};
         }},
        {"further directives closing the host",
         [](ApacheSettings& s) {
             ApacheVirtualHost h = plain_host();
             // Openings and closings are equal in number here, so counting them is not enough: the
             // first line to close a section would end the renderer's own host block, and the new
             // one would take over its closing tag.
             h.weitere = "Header set X 1\n</VirtualHost>\n<VirtualHost *:81>";
             s.hosts = {h};
         }},
        {"quote in a certificate path", [](ApacheSettings& s) { s.ssl_certfile = "a\"b"; }},
        // What Apache refuses: a section closed that the host did not open,
        // one left open, an empty server name, a time that is no number.
        {"further directives closing the directory block",
         [](ApacheSettings& s) {
             ApacheVirtualHost h = plain_host();
             // The same trap one level down: the closing tag comes first and would end the
             // directory block around these lines.
             h.weitere = "</Directory>\n<Directory \"C:\\\">";
             s.hosts = {h};
         }},
        {"main further directives leaving a section open", [](ApacheSettings& s) { s.weitere = "<Location /x>\nHeader set A 1"; }},
        {"ssl further directives with a host block", [](ApacheSettings& s) { s.weitere_ssl = "<VirtualHost *:8443>\n</VirtualHost>"; }},
        {"empty server name", [](ApacheSettings& s) { s.servername = ""; }},
        {"empty host server name",
         [](ApacheSettings& s) {
             ApacheVirtualHost h = plain_host();
             h.servername = "";
             s.hosts = {h};
         }},
        {"keep-alive time that is no number", [](ApacheSettings& s) { s.KeepAliveDelay = "abc"; }},
        {"host keep-alive time that is no number",
         [](ApacheSettings& s) {
             ApacheVirtualHost h = plain_host();
             // Starts with a digit, so a check that reads only the leading digits would let it
             // through as 1.
             h.KeepAliveDelay = "1.5";
             s.hosts = {h};
         }},
        {"port that is no number", [](ApacheSettings& s) { s.port = "http"; }},
        {"threads that are no number", [](ApacheSettings& s) { s.ThreadsPerChild = "300x"; }},
    };
    for (const auto& [name, change] : cases) {
        ApacheSettings s = base_settings();
        change(s);
        EXPECT_THROW(panel::render_apache_config(s), panel::ConfigValueError) << name;
    }
}

// Inside quotes Apache reads two backslashes as one: a UNC path keeps both
// of its leading ones, other backslashes stay single.
TEST(ApacheConfig, UncPathsKeepBothLeadingBackslashes) {
    ApacheSettings s = base_settings();
    s.docroot = "\\\\fileserver\\www";
    const panel::ApacheConfigFiles files = panel::render_apache_config(s);
    EXPECT_NE(files.general.find("DocumentRoot \"\\\\\\\\fileserver\\www\"\r\n"), std::string::npos) << files.general;
    EXPECT_NE(files.general.find("ServerRoot \"C:\\Vantora\\Apache2\"\r\n"), std::string::npos) << files.general;
}

// The road through the main window: settings from the database, files in
// Apache2\conf\vantora\, and a refused value that leaves every file alone.
class ApacheWriterRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        // CreateDirectoryA makes only the last part of a path, so each parent has to stand before
        // its child in this list.
        for (const char* sub : {"\\Apache2", "\\Apache2\\conf", "\\Apache2\\conf\\vantora", "\\htdocs"})
            CreateDirectoryA((dir_.path() + sub).c_str(), nullptr);
        form_ = std::make_unique<TForm1>(paneltest::app(), paneltest::wide(dir_.path()) + L"\\");
        form_->UpdateSetting(L"apache_settings", L"docroot", paneltest::wide(dir_.path()) + L"\\htdocs");
    }
    std::string conf(const char* name) { return testsupport::read_file(dir_.path() + "\\Apache2\\conf\\vantora\\" + name); }

    // Declared before form_, so it is destroyed after it: the form is gone before the folder that
    // holds its database.
    testsupport::ScratchDir dir_{"apacheconf"};
    std::unique_ptr<TForm1> form_;
};

TEST_F(ApacheWriterRoad, WritesTheThreeFilesFromTheSettings) {
    form_->UpdateSetting(L"apache_settings", L"401_page", L"/denied.html");
    // Hosts go in as table rows. Columns left out, serveralias and weitere among them, take the
    // table's own default, so this also covers a host without them.
    form_->ZQuery1.set_sql(
        L"INSERT INTO vhost (hostip, port, servername, docroot, allowoverride, options, ssl, KeepAliveOn, "
        L"KeepAliveDelay, errorlog, error_loglevel, accesslog, access_loglevel, e404_page, e401_page, e403_page, "
        L"e500_page) VALUES ('*', '80', 'site.example', 'D:\\sites\\one', 'None', '-Indexes', '0', '1', '7', "
        L"'logs/one.log', 'info', 'logs/one-access.log', 'combined', 'default', 'default', 'default', 'default')");
    form_->ZQuery1.exec_sql();
    form_->WriteApacheConfig();

    const std::string general = conf("general.conf");
    EXPECT_NE(general.find("DocumentRoot \"" + dir_.path() + "\\htdocs\"\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("ErrorDocument 401 \"/denied.html\"\r\n"), std::string::npos);
    // This test does not set these two values: they come from the copied settings.s3db, as does
    // port 443 of the SSL host below. Changing the shipped defaults changes what has to be
    // expected here.
    EXPECT_NE(general.find("    AllowOverride All\r\n    Options -Indexes +ExecCGI\r\n"), std::string::npos);
    EXPECT_NE(general.find("phpMyAdmin\"\r\n"), std::string::npos);
    const std::string vhosts = conf("vhosts.conf");
    // Three lines in one search string pin their order and that nothing stands between them, such
    // as an alias line for the alias that was not stored.
    EXPECT_NE(vhosts.find("<VirtualHost *:80>\r\n   ServerName site.example\r\n   DocumentRoot \"D:\\sites\\one\"\r\n"),
              std::string::npos)
        << vhosts;
    EXPECT_NE(vhosts.find("    AllowOverride None\r\n    Options -Indexes\r\n"), std::string::npos);
    EXPECT_NE(conf("ssl.conf").find("<VirtualHost *:443>\r\n"), std::string::npos);

    // SSL off: ssl.conf is there and empty, and the writer runs again at once.
    form_->UpdateSetting(L"apache_settings", L"apache_ssl", L"0");
    form_->WriteApacheConfig();
    EXPECT_EQ(conf("ssl.conf"), "");
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so this fails for a
    // missing file as well as for a folder.
    EXPECT_EQ(GetFileAttributesA((dir_.path() + "\\Apache2\\conf\\vantora\\ssl.conf").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// Settings are written in UTF-8, and the base settings' further directives
// of the main server and the SSL host reach their files.
TEST_F(ApacheWriterRoad, WritesPathsAsUtf8AndTheFurtherDirectives) {
    const std::string root = dir_.path() + "\\M\xC3\xBCtze";
    // The wide call is needed: CreateDirectoryA would read the two bytes of the ü in the ANSI code
    // page and could make a folder of another name.
    ASSERT_TRUE(CreateDirectoryW(paneltest::wide(root).c_str(), nullptr));
    form_->UpdateSetting(L"apache_settings", L"docroot", paneltest::wide(root));
    form_->UpdateSetting(L"apache_settings", L"weitere", L"Header set X-Main 1");
    form_->UpdateSetting(L"apache_settings", L"weitere_ssl", L"Header set X-Ssl 1");
    form_->WriteApacheConfig();
    const std::string general = conf("general.conf");
    EXPECT_NE(general.find("DocumentRoot \"" + root + "\"\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("\r\nHeader set X-Main 1\r\n"), std::string::npos) << general;
    const std::string ssl = conf("ssl.conf");
    // The stored value has no line end, so the writer has to add one; standing right before the
    // closing tag shows that the directive is inside the SSL host.
    EXPECT_NE(ssl.find("Header set X-Ssl 1\r\n</VirtualHost>"), std::string::npos) << ssl;
}

TEST_F(ApacheWriterRoad, RefusedValueLeavesEveryFileAsItWas) {
    form_->WriteApacheConfig();
    const std::string general = conf("general.conf"), vhosts = conf("vhosts.conf"), ssl = conf("ssl.conf");
    // Only a value of the last file is hostile: nothing may be written before it is checked.
    form_->UpdateSetting(L"apache_settings", L"ssl_certfile", L"conf/x.crt\"\r\nInclude C:/evil.conf");
    EXPECT_THROW(form_->WriteApacheConfig(), panel::ConfigValueError);
    EXPECT_EQ(conf("general.conf"), general);
    EXPECT_EQ(conf("vhosts.conf"), vhosts);
    EXPECT_EQ(conf("ssl.conf"), ssl);
}

TEST_F(ApacheWriterRoad, MissingFolderIsAnErrorNamingTheFile) {
    // RemoveDirectoryA removes only an empty folder, so this has to come before any write.
    RemoveDirectoryA((dir_.path() + "\\Apache2\\conf\\vantora").c_str());
    try {
        form_->WriteApacheConfig();
        // FAIL records the failure and returns from the test; it does not reach the handler below,
        // which is for the writer's own exception.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("general.conf"), std::string::npos) << error.what();
    }
}

}  // namespace
