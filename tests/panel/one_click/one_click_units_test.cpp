// The one-click and add-on units without windows: the catalogue and its
// checks, the configuration changes per application, the database names
// and scripts, and the CGI options.
#include <gtest/gtest.h>

#include "panel/core/addons/addon_catalogue.h"
#include "panel/core/addons/need_cgi.h"
#include "panel/core/one_click/app_config.h"
#include "panel/core/one_click/app_database.h"
#include "panel/core/one_click/catalogue.h"
#include "panel/formkit/application.h"
#include "tests/support/test_support.h"

namespace {

std::wstring wide(const std::string& s) { return formkit::widen(s); }

// A plain name is not empty and holds letters, digits, underscore and hyphen. Dots, slashes,
// quotes, spaces, the ampersand and a letter outside ASCII are turned down, so such a name can
// stand as one folder name without leading elsewhere.
TEST(OneClickCatalogue, PlainNamesOnly) {
    for (const wchar_t* good : {L"wordpress", L"smf_2-0", L"A9"}) EXPECT_TRUE(panel::IsPlainName(good)) << good;
    for (const wchar_t* bad : {L"", L"..\\x", L"a&b", L"a'b", L"a\"b", L"a b", L"a.b", L"a/b", L"\u00e4"})
        EXPECT_FALSE(panel::IsPlainName(bad)) << bad;
}

// The file holds seven software elements, two good and five bad, with the bad ones between the
// good ones. A bad entry must cost only itself: it goes to the refused list and the reading
// carries on to phpBB3 at the end.
TEST(OneClickCatalogue, HostileEntriesAreLeftOut) {
    testsupport::ScratchDir dir{"catalogue"};
    const std::string path = dir.file("oneclick.xml");
    // Sixty-four hexadecimal digits are the length of a SHA-256 value, so this one passes where
    // the three characters "abc" further down do not.
    const std::string digest(64, 'a');
    testsupport::write_file(
        path,
        "<?xml version=\"1.0\"?>\n<catalogue>\n"
        "<software><app>Wordpress</app><url>http://dl.example/wp</url><default_path>wordpress</default_path>"
        "<sqlite>0</sqlite><dbname>wp</dbname><sha256>" + digest + "</sha256></software>\n"
        "<other><app>ignored</app></other>\n"
        "<software><app>Climber</app><url>http://dl.example/c</url><default_path>..\\..\\Windows</default_path>"
        "<sqlite>1</sqlite><dbname>c</dbname></software>\n"
        "<software><app>Amp</app><url>http://dl.example/a</url><default_path>a</default_path>"
        "<sqlite>1</sqlite><dbname>a&amp;calc</dbname></software>\n"
        "<software><app>Quote</app><url>http://dl.example/q</url><default_path>q</default_path>"
        "<sqlite>1</sqlite><dbname>q'; DROP DATABASE mysql; --</dbname></software>\n"
        "<software><app>Local</app><url>file://C:/x</url><default_path>l</default_path>"
        "<sqlite>1</sqlite><dbname>l</dbname></software>\n"
        "<software><app>Short digest</app><url>http://dl.example/s</url><default_path>s</default_path>"
        "<sqlite>1</sqlite><dbname>s</dbname><oc_sha256>abc</oc_sha256></software>\n"
        "<software><app>phpBB3</app><url>https://dl.example/phpbb</url><default_path>phpBB3</default_path>"
        "<sqlite>1</sqlite><dbname>phpbb</dbname></software>\n"
        "</catalogue>\n");
    panel::Catalogue catalogue = panel::ReadCatalogue(wide(path));
    ASSERT_TRUE(catalogue.loaded);
    // Accepted entries keep the order of the file, so phpBB3, the last element, has index 1. It
    // names no digest at all and is still taken: a missing digest is allowed, a malformed one is
    // not.
    ASSERT_EQ(catalogue.entries.size(), 2u);
    EXPECT_EQ(catalogue.entries[0].app, L"Wordpress");
    EXPECT_EQ(catalogue.entries[0].sha256, wide(digest));
    EXPECT_EQ(catalogue.entries[1].app, L"phpBB3");
    // The five are a path that climbs out of its folder, a database name with an ampersand once
    // the XML entity is decoded, one with a quote, a file: address and a digest that is too short.
    // The <other> element counts neither as an entry nor as refused.
    ASSERT_EQ(catalogue.refused.size(), 5u);
    EXPECT_NE(catalogue.refused[0].find(L"Climber"), std::wstring::npos);

    // The catalogue gives addresses without an ending. The application archive adds .7z, and the
    // database archive adds _db.7z or _oc.7z depending on the flag.
    EXPECT_EQ(panel::ApplicationArchiveAddress(catalogue.entries[1]), L"https://dl.example/phpbb.7z");
    EXPECT_EQ(panel::DatabaseArchiveAddress(catalogue.entries[1], true), L"https://dl.example/phpbb_db.7z");
    EXPECT_EQ(panel::DatabaseArchiveAddress(catalogue.entries[1], false), L"https://dl.example/phpbb_oc.7z");

    // Writes over the same file with elements that are never closed. Broken XML and a missing file
    // both show up as loaded being false, so callers have to look at that flag as well as at the
    // entries.
    testsupport::write_file(path, "<catalogue><software>");
    EXPECT_FALSE(panel::ReadCatalogue(wide(path)).loaded);
    EXPECT_FALSE(panel::ReadCatalogue(wide(dir.file("missing.xml"))).loaded);
    EXPECT_EQ(panel::CatalogueAddress(L"http://dl.example/v"), L"http://dl.example/v/oneclick.xml");
}

// The root's length decides where the folder is cut; the root's text is not compared. C:\www has
// six characters, one more is dropped for the separator, and D:\elsewhere without its first seven
// leaves "where". A root that already ends in a backslash drops no extra character, and a folder
// equal to the root gives an empty path.
TEST(OneClickCatalogue, NettoPathBelowTheDocumentRoot) {
    struct Case {
        const wchar_t *docroot, *folder, *netto;
    } cases[] = {
        {L"C:\\www\\", L"C:\\www\\wordpress", L"wordpress"},
        {L"C:\\www", L"C:\\www\\wordpress", L"wordpress"},
        {L"C:\\www", L"C:\\www\\a\\b", L"a\\b"},
        {L"C:\\www", L"D:\\elsewhere", L"where"},  // as many characters as the root, plus one
        {L"C:\\www", L"C:\\www", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(panel::GetNettoPath(c.docroot, c.folder), c.netto) << c.folder;
}

// The relative path starts and ends with a slash whether or not the address does, so a bare host
// gives "/". The host part keeps its port, as in site.example:8080.
TEST(OneClickConfig, AddressParts) {
    struct Case {
        const char *domain, *relative, *host;
    } cases[] = {
        {"http://localhost/shop", "/shop/", "localhost"},
        {"http://localhost/", "/", "localhost"},
        {"http://localhost", "/", "localhost"},
        {"http://localhost/a/b", "/a/b/", "localhost"},
        {"https://site.example:8080/x/", "/x/", "site.example:8080"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panel::RelativePath(c.domain), c.relative) << c.domain;
        EXPECT_EQ(panel::HostOf(c.domain), c.host) << c.domain;
    }
}

TEST(OneClickConfig, LinePatchingIsASubstringTestPerLine) {
    // Each patch is a text to look for and the complete line that replaces any line holding it.
    // The input below mixes LF, CR LF and a last line without an ending: the CR LF line must not
    // gain a second CR, and the last line must gain an ending.
    const std::vector<panel::LinePatch> patches = {{"dbname", "$dbname = 'x';"}, {"dbuser", "$dbuser = 'vantora';"}};
    // A comment mentioning the test is replaced too; the text keeps 8-bit
    // bytes where nothing matched; every line ends in CR LF afterwards.
    EXPECT_EQ(panel::PatchLines("<?php\n// the dbname below\n$dbname = 'old';\n$gr\xfc\xdf = 1;\r\n$dbuser='u';", patches),
              "<?php\r\n$dbname = 'x';\r\n$dbname = 'x';\r\n$gr\xfc\xdf = 1;\r\n$dbuser = 'vantora';\r\n");
    // Running twice gives the same file.
    const std::string once = panel::PatchLines("$dbname = 'a';\n$dbuser = 'b';\n", patches);
    // This holds because each replacement contains its own search text: the second pass finds the
    // same lines again and writes the same text.
    EXPECT_EQ(panel::PatchLines(once, patches), once);
    // A patch bound to one line leaves the others alone.
    std::string piwik;
    // Fourteen lines with the same password line at index 3 and 11, so the search text alone
    // cannot tell the two apart.
    for (int i = 0; i < 14; ++i) piwik += i == 3 || i == 11 ? "password = \"old\"\n" : "x\n";
    // The third value, 11, is the line the patch is bound to, counted from 0 like the index of the
    // vector below.
    const std::vector<std::string> lines =
        panel::OutputLines(panel::PatchLines(piwik, {{"password =", "password = \"new\"", 11}}));
    // The line ending after the last line does not produce an empty fifteenth line.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[3], "password = \"old\"");
    EXPECT_EQ(lines[11], "password = \"new\"");
}

// Every application gets the same values apart from its name and the SQLite flag, so an expected
// text below can be traced back to here. The port is not MySQL's usual 3306, which shows that a
// port in a plan comes from the job.
panel::AppConfigJob job(const char* app, bool sqlite) {
    panel::AppConfigJob j;
    j.app = app;
    j.target_dir = "C:\\www\\shop";
    j.default_path = "shop";
    j.dbname = "shop_17";
    j.domain = "http://localhost/shop";
    j.sqlite = sqlite;
    j.port = "3307";
    j.password = "Secretpass";
    j.sqlite_file = "C:\\VANTORA\\sqlite\\shop.sqlite";
    return j;
}

// The file must match exactly, with its leading backslash. The pointer leads into the plan's own
// list, so the plan has to outlive it; nullptr means the plan does not touch that file.
const panel::FilePatch* find(const panel::AppConfigPlan& plan, const char* file) {
    for (const panel::FilePatch& p : plan.files)
        if (p.file == file) return &p;
    return nullptr;
}

// The expectations reach files, lines and statements by index, so their order within a plan is
// part of what is checked. A patch inserted ahead of others shifts the numbers here.
TEST(OneClickConfig, ChangesPerApplication) {
    // Applications without changes, and names that only look alike.
    for (const char* app : {"Coppermine", "wordpress", "Unknown"}) {
        // Names are compared with their case: "wordpress" gets an empty plan, while "Wordpress"
        // further down gets two statements.
        panel::AppConfigPlan plan = panel::PlanAppConfig(job(app, false));
        EXPECT_TRUE(plan.files.empty() && plan.sql.empty()) << app;
    }
    // Typo3 and Piwik get the MySQL account also for a SQLite installation.
    for (bool sqlite : {true, false}) {
        panel::AppConfigPlan typo3 = panel::PlanAppConfig(job("Typo3", sqlite));
        ASSERT_EQ(typo3.files.size(), 2u);
        EXPECT_EQ(typo3.files[0].file, "\\typo3conf\\settings\\introduction.ts");
        EXPECT_EQ(typo3.files[0].lines[0].replacement, "\tabsRefPrefix = /shop/");
        EXPECT_EQ(typo3.files[1].lines[1].replacement, "$typo_db_password = 'Secretpass';");
        EXPECT_EQ(typo3.files[1].lines[3].replacement, "$typo_db = 'shop_17';");
    }
    panel::AppConfigPlan wp = panel::PlanAppConfig(job("Wordpress", false));
    ASSERT_EQ(wp.sql.size(), 2u);
    EXPECT_EQ(wp.sql[0], "UPDATE wp_options SET option_value = 'http://localhost/shop' WHERE option_id = 3;");
    EXPECT_TRUE(panel::PlanAppConfig(job("Wordpress", true)).files.empty());

    panel::AppConfigPlan smf = panel::PlanAppConfig(job("SimpleMachinesForum", false));
    ASSERT_EQ(smf.sql.size(), 6u);
    // The folder is written with forward slashes here, because MySQL reads a backslash inside a
    // string as an escape. The PHP line below keeps the backslashes of the same folder.
    EXPECT_EQ(smf.sql[2],
              "UPDATE smf_themes SET value = 'C:/www/shop/Themes/default' WHERE variable = 'theme_dir' AND id_theme = 1;");
    ASSERT_EQ(smf.files.size(), 2u);  // paths, then the connection
    EXPECT_EQ(smf.files[0].lines[1].replacement, "$sourcedir = 'C:\\www\\shop\\Sources';");
    EXPECT_TRUE(panel::PlanAppConfig(job("SimpleMachinesForum", true)).sql.empty());

    panel::AppConfigPlan phpbb = panel::PlanAppConfig(job("phpBB3", true));
    ASSERT_EQ(phpbb.files.size(), 1u);
    ASSERT_EQ(phpbb.files[0].lines.size(), 5u);  // the password line stays
    // With SQLite the host setting carries the path of the database file, taken from the job's
    // sqlite_file.
    EXPECT_EQ(phpbb.files[0].lines[1].replacement, "$dbhost = 'C:\\VANTORA\\sqlite\\shop.sqlite';");

    panel::AppConfigPlan drupal = panel::PlanAppConfig(job("Drupal", false));
    EXPECT_EQ(drupal.files[0].lines[2].replacement, "\t\t\t'port' => '3307',");

    panel::AppConfigPlan os = panel::PlanAppConfig(job("osCommerce", false));
    const panel::FilePatch* admin = find(os, "\\admin\\includes\\configure.php");
    // Stops the test before the null pointer would be used.
    ASSERT_NE(admin, nullptr);
    // Only the last backslash is doubled. In a single-quoted PHP string a lone one there would
    // escape the closing quote, while those before ordinary letters stand for themselves.
    EXPECT_EQ(admin->lines[3].replacement, "  define('DIR_FS_DOCUMENT_ROOT', 'C:\\www\\shop\\\\');");
    EXPECT_EQ(admin->lines[4].replacement, "  define('DIR_WS_ADMIN', '/shop/admin/');");
    EXPECT_EQ(os.files.size(), 4u);

    panel::AppConfigPlan wiki = panel::PlanAppConfig(job("MediaWiki", false));
    EXPECT_EQ(wiki.files[0].lines[0].replacement, "$wgScriptPath       = \"/shop/\";");
}

TEST(OneClickDatabase, AccountIsMatchedExactly) {
    // The account counts only when user, tab and host agree in full. A longer name on either side,
    // the host % and empty output all fail below.
    EXPECT_TRUE(panel::AccountListed("root\tlocalhost\nvantora\tlocalhost\n", "vantora", "localhost"));
    for (const char* output : {"vantora_root\tlocalhost\n", "vantora\t%\n", "xvantora\tlocalhost\r\n", ""})
        EXPECT_FALSE(panel::AccountListed(output, "vantora", "localhost")) << output;
}

// The number source is handed in, so the test decides the draws. A source that gives only 7 also
// shows that drawing stops after a while, as it would otherwise never end once wp_7 is taken.
TEST(OneClickDatabase, TakenNamesGetAnUnusedOne) {
    int calls = 0;
    std::vector<int> numbers = {5, 5, 7};
    // Hands out 5, 5, 7 and then stays at 7, so extra calls do not run past the end.
    auto draw = [&] { return numbers[std::min<std::size_t>(calls++, numbers.size() - 1)]; };
    // WP_5 blocks wp_5 because case is ignored; both fives are passed over and 7 is the first free
    // draw.
    EXPECT_EQ(panel::UnusedDatabaseName("wp", {"WP_5", "mysql"}, draw), "wp_7");
    // Every draw taken: the first free number counting up.
    EXPECT_EQ(panel::UnusedDatabaseName("wp", {"wp_0", "wp_7"}, [] { return 7; }), "wp_1");
}

TEST(OneClickDatabase, ScriptsQuoteWhatTheyName) {
    const std::string account = panel::AccountScript("pa'ss\\");
    EXPECT_NE(account.find("CREATE USER 'vantora'@'localhost' IDENTIFIED BY 'pa\\'ss\\\\';\n"), std::string::npos)
        << account;
    EXPECT_NE(account.find("GRANT USAGE ON *.* TO 'vantora'@'localhost'"), std::string::npos);
    // Compares the complete script, so a change to the list of granted rights shows up here.
    EXPECT_EQ(panel::DatabaseScript("wp`x"),
              "CREATE DATABASE `wp``x`;\nGRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, INDEX, ALTER ON `wp``x`.* "
              "TO 'vantora'@'localhost';\n");
}

TEST(Addons, CatalogueAndCgiOptions) {
    ASSERT_EQ(panel::Addons().size(), 4u);
    const panel::Addon* perl = panel::FindAddon(L"Perl");
    ASSERT_NE(perl, nullptr);
    EXPECT_STREQ(perl->size_available, L"183,0MB");
    EXPECT_STREQ(perl->size_installed, L"32,8MB");
    EXPECT_TRUE(perl->interpreter);
    EXPECT_FALSE(panel::FindAddon(L"SQLite Database Browser")->interpreter);
    // Add-on names are matched with their case, and an unknown name gives nullptr.
    EXPECT_EQ(panel::FindAddon(L"perl"), nullptr);
    EXPECT_EQ(panel::AddonArchiveAddress(L"http://dl.example", *panel::FindAddon(L"Python")),
              L"http://dl.example/downloads/addons/Python.7z");
    EXPECT_EQ(panel::WithExecCgi(L"-Indexes"), L"-Indexes ExecCGI");
    // The option is already there with a plus sign, so the text comes back unchanged.
    EXPECT_EQ(panel::WithExecCgi(L"-Indexes +ExecCGI"), L"-Indexes +ExecCGI");
}

}  // namespace
