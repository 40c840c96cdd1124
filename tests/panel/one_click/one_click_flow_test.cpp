// One-click installations on the dialog bench, through the selection
// dialog, the installation window and the finished dialog, against a
// download server of the test's own (tests/panel/updates/update_site.py)
// and the stand-in database server and tools.
#include <windows.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/crypto/web_password_hashes.h"
#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/one_click/one_click_install.h"
#include "panel/dialogs/one_click/one_click_install_fertig.h"
#include "panel/dialogs/one_click/one_click_to_do.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/updates/update_site.h"

using paneltest::app;
using paneltest::wide;

namespace {

// The blank and both kinds of quotes make every place that writes this password, such as SQL or an
// option file, quote it correctly. It belongs to the superuser account, and the first test also
// searches the command lines for it.
constexpr const char* kPanelPassword = "Panel pw 'x' \"y\"";

// A SQLite database file made of the statements, as bytes.
std::string sqlite_database(const std::string& sql) {
    // Builds the database on disk because an archive needs the finished file's bytes. SQL errors
    // are reported as test failures, but the function still returns whatever the file then holds.
    testsupport::ScratchDir dir{"one_click_sqlite"};
    const std::string path = dir.file("made.sqlite");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closing comes before reading, so SQLite has let go of the file when its bytes are taken. The
    // scratch folder is still in scope while the return value is built.
    sqlite3_close(db);
    return testsupport::read_file(path);
}

// The first column of the first row a query gives in a SQLite file.
std::string sqlite_value(const std::string& path, const std::string& query) {
    // A file that cannot be opened, a query that does not compile, a result without rows, a NULL
    // and an empty text all give "". A caller that expects text therefore sees each of these as a
    // mismatch.
    sqlite3* db = nullptr;
    std::string value;
    // Opened read-only and without the create flag, so looking at a missing database does not
    // leave an empty file behind that a later check would take for an installed one.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The order matters: only a compiled statement may be stepped, and only a row has a column
        // to read. A NULL column gives a null pointer, which must not reach the std::string.
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // The text belongs to the statement, so it has been copied into value before this.
        // Finalizing a statement that never compiled is a harmless call on null.
        sqlite3_finalize(statement);
    }
    // SQLite normally hands out a handle even when opening fails, so the close stands outside the
    // success branch.
    sqlite3_close(db);
    return value;
}

// phpBB's archive database with the login every archive brings.
const std::string kArchiveAdminHash = "$H$9archivesLoginForEveryone0123";
// Two rows, so that a test can tell a change of the admin row alone from one that overwrites every
// user: the empty password of anonymous has to stay empty.
std::string phpbb_database() {
    return sqlite_database("CREATE TABLE phpbb_users (username_clean TEXT, user_password TEXT);"
                           "INSERT INTO phpbb_users VALUES ('anonymous', ''), ('admin', '" + kArchiveAdminHash + "');");
}

// Whether a phpass hash is the stored form of password.
bool phpass_matches(const std::string& password, const std::string& stored) {
    // The position of a character in this alphabet is its value. In "$P$9IQRaTwmf..." the fourth
    // character '9' stands at position 11, which means 2^11 = 2048 rounds, and the eight
    // characters after it are the salt.
    const std::string order = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The length is tested first, which makes the fixed positions valid: 3 for the marker, 1 for
    // the rounds, 8 for the salt and 22 for the digest make 34. A character outside the alphabet
    // gives npos, which the upper limit of 30 rejects. The hash is then computed again with the
    // stored rounds, salt and marker letter and has to come out identical.
    return stored.size() == 34 && order.find(stored[3]) >= 7 && order.find(stored[3]) <= 30 &&
           panel::PhpassHash(password, stored.substr(4, 8), static_cast<int>(order.find(stored[3])), stored[1]) == stored;
}

// One catalogue entry. The fields go into the XML as they are, so a special character has to be
// given as an entity, as in "e&amp;calc". The field sqlite is "1" or "0", and extra takes further
// elements of the entry, such as a sha256 element.
struct Software {
    std::string app, archive, default_path, sqlite, dbname, extra;  // archive: its name on the site
};

class OneClick : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA(bench_.path("htdocs").c_str(), nullptr);
        set(L"apache_settings", L"docroot", bench_.wfolder() + L"htdocs");
        // The configuration carries the port the bench assigned to its database server, so a test
        // does not depend on a fixed port being free.
        testsupport::write_file(bench_.path("mysql\\my.ini"),
                                "[mysqld]\r\nport=" + std::to_string(bench_.tree().db_port) + "\r\n");
        bench_.SetMysqlAccount("vantora_root", "localhost", kPanelPassword);
        set(L"general", L"mysql_p", wide(bench_.main().EncryptString(kPanelPassword)));
        // The dialogs are linked by hand because the fixture creates them itself. The way through
        // the dialog registry is covered by the OneClickEntry test at the end.
        select_.ToDo = &todo_;
        todo_.Fertig = &fertig_;
    }
    // Runs after every test, also after those that never started the database server.
    void TearDown() override { bench_.StopMysqld(); }

    void set(const wchar_t* table, const wchar_t* key, const std::wstring& value) {
        bench_.main().UpdateSetting(table, key, value);
    }
    std::wstring setting(const wchar_t* table, const wchar_t* key) { return bench_.main().GetSetting(table, key); }

    // The catalogue, and the server started with the archives the test added.
    void serve(const std::vector<Software>& catalogue) {
        // The server starts before the catalogue is put together, because the entries contain its
        // addresses. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(site_.start());
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oneclick>\n";
        for (const Software& s : catalogue)
            xml += "<software><app>" + s.app + "</app><url>" + site_.url(s.archive) + "</url><default_path>" + s.default_path +
                   "</default_path><sqlite>" + s.sqlite + "</sqlite><dbname>" + s.dbname + "</dbname>" + s.extra +
                   "</software>\n";
        // The catalogue is written before the panel learns the server's address, so no dialog can
        // ask for a file that is not there yet.
        testsupport::write_file(site_.file("oneclick.xml"), xml + "</oneclick>\n");
        set(L"general", L"download_server", wide(site_.base_url()));
    }
    // Opens the selection dialog and waits for the catalogue.
    void open_catalogue(std::size_t expected_items) {
        // expected_items counts the entries the dialog offers, not those the server lists: the
        // first test serves five and waits for two, because three are refused.
        bench_.Show(select_);
        ASSERT_TRUE(paneltest::WaitFor(
            [&] {
                // The wait runs on the thread that owns the dialogs, so it has to pump their
                // messages itself. The count alone is not enough: the download must also have
                // ended, or a later step could meet a dialog that is still loading.
                app().process_messages();
                return static_cast<std::size_t>(select_.ComboBox1.item_count()) == expected_items &&
                       !select_.httpget1.Busy();
            },
            60000))
            << select_.ComboBox1.item_count();
    }
    // Presses "Installieren" and waits for the installation's end.
    void install() {
        // The wait below ends as soon as Result is no longer Pending. In tests with several
        // installations it relies on the click having set Result back before it returns, since an
        // old Done or Failed would end the wait at once. A click that starts no installation must
        // not go through this helper, as it would wait out the full time limit.
        ASSERT_TRUE(bench_.Click(select_.Button1));
        ASSERT_TRUE(paneltest::WaitFor(
            [&] {
                app().process_messages();
                return todo_.Result != TOneClickToDo::Outcome::Pending;
            },
            120000));
    }
    std::string htdocs(const std::string& relative) { return bench_.path("htdocs\\" + relative); }
    // The password the finished dialog shows after "admin / ".
    std::string shown_password() {
        // The prefix "admin / " has 8 characters, and the password is whatever follows. A shorter
        // text gives "" after the failed expectation, so substr is not called beyond the end.
        const std::string login = formkit::narrow(fertig_.Edit1.text());
        EXPECT_EQ(login.rfind("admin / ", 0), 0u) << login;
        return login.size() > 8 ? login.substr(8) : std::string();
    }

    // The order of the members counts: the dialogs take bench_.main() in their initializers, so
    // bench_ has to be built before them, and being destroyed in reverse order they are gone
    // before it.
    paneltest::UpdateSite site_;
    bench::DialogBench bench_;
    TOneClickInstall select_{app(), bench_.main()};
    TOneClickToDo todo_{app(), bench_.main()};
    TOneClickInstallFertig fertig_{app(), bench_.main()};
};

// Adds two archives: the program files, and under the same name with "_oc" the SQL dump. The dump
// is called wp.sql after the catalogue's dbname "wp"; the NoDump case further down fails because
// its archive has no nd.sql.
void add_wordpress(const paneltest::UpdateSite& site) {
    site.add_file("wordpress", "index.php", "<?php echo 'wp';\r\n");
    // Each 'old' marks a value the installation has to replace. The table prefix has to survive,
    // since the administrator's table wp_users is named from it.
    site.add_file("wordpress", "wp-config.php",
                  "<?php\r\ndefine('DB_NAME', 'old');\r\ndefine('DB_USER', 'old');\r\ndefine('DB_PASSWORD', 'old');\r\n"
                  "define('DB_HOST', 'old');\r\n$table_prefix = 'wp_';\r\n");
    site.add_file("wordpress_oc", "wp.sql",
                  "CREATE TABLE wp_options (option_id INT, option_value TEXT);\n"
                  "INSERT INTO wp_options VALUES (3, 'http://old');\n");
}

// Follows a MySQL installation from the choice to the finished dialog, then repeats it to show
// what a second site shares with the first (the database account and its password) and what it
// gets for itself (database, folder and administrator password).
TEST_F(OneClick, MysqlApplicationFromTheCatalogue) {
    add_wordpress(site_);
    site_.add_file("phpbb", "config.php", "<?php\r\n");
    // Hostile entries are never offered: a climbing folder, a database name
    // with a command separator or quotes.
    serve({{"Wordpress", "wordpress", "wordpress", "0", "wp", ""},
           {"Evil1", "wordpress", "..\\..\\evil", "1", "e", ""},
           {"Evil2", "wordpress", "evil", "1", "e&amp;calc", ""},
           {"Evil3", "wordpress", "evil'x", "1", "e\"x", ""},
           {"phpBB3", "phpbb", "phpBB3", "1", "phpbb", ""}});
    bench_.StartMysqld();
    // Of the five entries only Wordpress and phpBB3 remain, in the order of the catalogue.
    open_catalogue(2);
    EXPECT_EQ(select_.ComboBox1.item(0), L"Wordpress");
    EXPECT_EQ(select_.ComboBox1.item(1), L"phpBB3");
    EXPECT_FALSE(select_.Button1.enabled());

    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Wordpress"));
    EXPECT_EQ(select_.JvDirectoryEdit1.text(), bench_.wfolder() + L"htdocs\\wordpress");
    EXPECT_EQ(select_.Edit1.text(), L"http://localhost/wordpress");
    // The entry says "0" for sqlite, so that choice is closed and MySQL is preselected.
    EXPECT_FALSE(select_.SQLite_Install.enabled());
    EXPECT_TRUE(select_.MySQL_Install.checked());
    // Choosing the entry a second time must start again from the catalogue's name: dbname_orig
    // stays "wp", while dbname is a generated name that begins with "wp_".
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Wordpress"));
    EXPECT_EQ(select_.Selected()->dbname_orig, L"wp");
    EXPECT_EQ(select_.Selected()->dbname.rfind(L"wp_", 0), 0u);
    bench_.Screenshot(select_, "one_click_install");

    install();
    ASSERT_EQ(todo_.Result, TOneClickToDo::Outcome::Done) << formkit::narrow(todo_.FailureReason) << bench_.BoxTexts();
    EXPECT_FALSE(todo_.visible());
    // The progress window as its last step left it (it closes itself; a
    // picture taken while it works would race the downloads).
    bench_.Show(todo_);
    EXPECT_EQ(todo_.Label7.text(), L"");
    bench_.Screenshot(todo_, "one_click_install_fertig_todo");
    bench_.Hide(todo_);

    // Unpacked into the web root; the configuration names the new database
    // and the shared account with its fresh 10-letter password.
    EXPECT_EQ(testsupport::read_file(htdocs("wordpress\\index.php")), "<?php echo 'wp';\r\n");
    const std::string password =
        bench_.main().DecryptString(formkit::narrow(setting(L"general", L"mysql_p1")));
    ASSERT_EQ(password.size(), 10u);
    for (char c : password) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << password;
    EXPECT_EQ(bench_.MysqlPassword("vantora", "localhost"), password);
    // Taken from the job and not from the selection, because the installation may have moved to
    // another database name, as the second run below shows.
    const std::string database = formkit::narrow(todo_.Job.dbname);
    EXPECT_EQ(testsupport::read_file(htdocs("wordpress\\wp-config.php")),
              "<?php\r\ndefine('DB_NAME', '" + database + "');\r\ndefine('DB_USER', 'vantora');\r\n"
              "define('DB_PASSWORD', '" + password + "');\r\ndefine('DB_HOST', 'localhost');\r\n"
              "$table_prefix = 'wp_';\r\n");
    // The dump and the address changes went into the new database.
    ASSERT_TRUE(bench_.DatabaseExists(database));
    const std::string tables = bench_.DatabaseStatements(database);
    EXPECT_NE(tables.find("INSERT INTO wp_options VALUES (3, 'http://old')"), std::string::npos) << tables;
    EXPECT_NE(tables.find("UPDATE wp_options SET option_value = 'http://localhost/wordpress' WHERE option_id = 39"),
              std::string::npos)
        << tables;

    // The dump ran as the restricted account, the account and database
    // statements as the superuser; no password on any command line, no
    // command interpreter, no option file left behind.
    bool imported = false;
    for (const bench::ToolCall& call : bench_.CallsOf("mysql")) {
        ASSERT_TRUE(call.option_file()) << call.command_line;
        EXPECT_FALSE(testsupport::file_exists(call.field("option-file-path")));
        const bool as_account = call.option_file()->find("user=\"vantora\"\r\n") != std::string::npos;
        if (call.input && call.input->find("INSERT INTO wp_options") != std::string::npos) {
            imported = true;
            EXPECT_TRUE(as_account) << *call.option_file();
        }
        if (call.input && call.input->find("CREATE DATABASE") != std::string::npos) {
            EXPECT_FALSE(as_account) << *call.option_file();
        }
    }
    // Without this the loop would also pass if no call had ever brought in the dump.
    EXPECT_TRUE(imported);
    EXPECT_TRUE(bench_.CommandLinesFreeOf({password, kPanelPassword}));

    // The site's own administrator password: shown once, in the database
    // only as WordPress's salted hash, nowhere in clear.
    EXPECT_TRUE(fertig_.visible());
    const std::string admin_password = shown_password();
    EXPECT_EQ(admin_password.size(), 16u);
    // The request to change the login stays hidden here, because the site did get a password of
    // its own. The Coppermine case below shows the opposite.
    EXPECT_FALSE(fertig_.Label4.visible());
    const std::size_t update = tables.find("UPDATE wp_users SET user_pass = '");
    ASSERT_NE(update, std::string::npos) << tables;
    // The searched text "UPDATE wp_users SET user_pass = '" is 33 characters long, so the hash
    // begins 33 after the hit, and a phpass hash takes 34 characters.
    const std::string stored = tables.substr(update + 33, 34);
    EXPECT_TRUE(phpass_matches(admin_password, stored)) << stored;
    // The clear password is looked for in each place it could have leaked to: the database, the
    // input and command lines of the tools, the main window's log and the settings file.
    EXPECT_EQ(tables.find(admin_password), std::string::npos);
    for (const bench::ToolCall& call : bench_.CallsOf("mysql"))
        EXPECT_EQ(call.input.value_or("").find(admin_password), std::string::npos);
    EXPECT_TRUE(bench_.CommandLinesFreeOf({admin_password}));
    EXPECT_EQ(bench_.main().Memo1.text().find(formkit::widen(admin_password)), std::wstring::npos);
    EXPECT_EQ(testsupport::read_file(bench_.path("settings.s3db")).find(admin_password), std::string::npos);

    // Finished: the link opens the address as typed.
    EXPECT_EQ(fertig_.TUrl, L"http://localhost/wordpress");
    bench_.Screenshot(fertig_, "one_click_install_fertig");
    bench_.Click(fertig_.Label6);
    // The bench records what would be opened, so no browser starts. The list must not be empty
    // before back() is used.
    ASSERT_FALSE(bench_.opened.empty());
    EXPECT_EQ(bench_.opened.back().file, L"http://localhost/wordpress");
    EXPECT_FALSE(testsupport::file_exists(formkit::narrow(todo_.ShortTemp()) + "oneclick.7z"));
    bench_.Click(fertig_.Button1);
    EXPECT_EQ(fertig_.Edit1.text(), L"");  // closed: the password is gone from the screen
    bench_.Hide(fertig_);

    // A second installation finds the account, keeps its password, and a
    // database name that is taken meanwhile gives way to an unused one.
    bench_.Show(select_);
    ASSERT_TRUE(paneltest::WaitFor([&] { app().process_messages(); return !select_.httpget1.Busy(); }, 60000));
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Wordpress"));
    // A folder and an address of its own replace the defaults, which point at the first site.
    bench_.Type(select_.JvDirectoryEdit1, bench_.wfolder() + L"htdocs\\blog");
    bench_.Type(select_.Edit1, L"http://localhost/blog");
    // The name is read after the choice and then taken before the installation starts, so the
    // collision arises only once the dialog has already settled on it.
    const std::string wanted = formkit::narrow(select_.Selected()->dbname);
    bench_.AddDatabase(wanted);
    // Drops the calls of the first installation, whose CREATE USER would otherwise fail the check
    // below.
    bench_.ClearCalls();
    install();
    ASSERT_EQ(todo_.Result, TOneClickToDo::Outcome::Done) << formkit::narrow(todo_.FailureReason);
    EXPECT_EQ(bench_.main().DecryptString(formkit::narrow(setting(L"general", L"mysql_p1"))), password);
    const std::string second = formkit::narrow(todo_.Job.dbname);
    EXPECT_NE(second, wanted);
    EXPECT_NE(bench_.DatabaseStatements(second).find("INSERT INTO wp_options"), std::string::npos);
    // The database that took the name must not have received a single statement.
    EXPECT_EQ(bench_.DatabaseStatements(wanted), "");
    for (const bench::ToolCall& call : bench_.CallsOf("mysql"))
        EXPECT_EQ(call.input.value_or("").find("CREATE USER"), std::string::npos);
    EXPECT_NE(testsupport::read_file(htdocs("blog\\wp-config.php")).find("'" + second + "'"), std::string::npos);
    // Another site, another password.
    const std::string second_password = shown_password();
    EXPECT_NE(second_password, admin_password);
    const std::string second_tables = bench_.DatabaseStatements(second);
    const std::size_t second_update = second_tables.find("UPDATE wp_users SET user_pass = '");
    ASSERT_NE(second_update, std::string::npos) << second_tables;
    EXPECT_TRUE(phpass_matches(second_password, second_tables.substr(second_update + 33, 34)));
}

// The database server is never started here. Three installations follow one another: phpBB3, a
// second phpBB3 beside it, and an application whose login the panel leaves alone.
TEST_F(OneClick, SqliteApplicationRunsNoDatabaseCommand) {
    site_.add_file("phpbb", "config.php",
                   "<?php\r\n$dbms = 'mysqli';\r\n$dbhost = 'x';\r\n$dbport = '1';\r\n$dbname = 'n';\r\n"
                   "$dbuser = 'u';\r\n$dbpasswd = 'keep';\r\n");
    site_.add_file("phpbb", "styles\\prosilver\\style.cfg", "name = prosilver\r\n");
    const std::string archive_database = phpbb_database();
    site_.add_file("phpbb_db", "phpBB3.sqlite", archive_database);
    // An application whose login the panel does not know.
    site_.add_file("cpg", "index.php", "<?php\r\n");
    // These bytes are not a complete database. That is enough for an application whose
    // administrator row is not rewritten.
    site_.add_file("cpg_db", "cpg.sqlite", "SQLite format 3");
    serve({{"phpBB3", "phpbb", "phpBB3", "1", "phpbb", ""}, {"Coppermine", "cpg", "cpg", "1", "cpg", ""}});
    open_catalogue(2);
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"phpBB3"));
    EXPECT_TRUE(select_.SQLite_Install.checked());
    EXPECT_TRUE(select_.SQLite_Install.enabled());
    EXPECT_TRUE(select_.MySQL_Install.enabled());
    install();
    ASSERT_EQ(todo_.Result, TOneClickToDo::Outcome::Done) << formkit::narrow(todo_.FailureReason);
    // Covers every tool the bench records, not only mysql.
    EXPECT_TRUE(bench_.Calls().empty());
    // The site's administrator gets a password of its own, in the
    // database only as phpBB's salted hash.
    const std::string query = "SELECT user_password FROM phpbb_users WHERE username_clean = 'admin'";
    // Kept now, because the next installation puts another password into the same dialog.
    const std::string first_password = shown_password();
    const std::string first_stored = sqlite_value(bench_.path("sqlite\\phpBB3.sqlite"), query);
    EXPECT_NE(first_stored, kArchiveAdminHash);
    EXPECT_TRUE(phpass_matches(first_password, first_stored)) << first_stored;
    // phpBB marks its hashes with $H$ where WordPress uses $P$; phpass_matches accepts either, so
    // the marker is checked separately.
    EXPECT_EQ(first_stored.rfind("$H$", 0), 0u);
    EXPECT_EQ(sqlite_value(bench_.path("sqlite\\phpBB3.sqlite"),
                           "SELECT user_password FROM phpbb_users WHERE username_clean = 'anonymous'"), "");
    EXPECT_EQ(testsupport::read_file(htdocs("phpBB3\\styles\\prosilver\\style.cfg")), "name = prosilver\r\n");
    const std::string config = testsupport::read_file(htdocs("phpBB3\\config.php"));
    EXPECT_NE(config.find("$dbms = 'sqlite';\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("sqlite\\phpBB3.sqlite';\r\n"), std::string::npos) << config;
    // A setting that SQLite has no use for keeps the value from the archive.
    EXPECT_NE(config.find("$dbpasswd = 'keep';\r\n"), std::string::npos) << config;

    // A second site of the same application gets a database file of its
    // own: the first site's data stays as it is.
    testsupport::write_file(bench_.path("sqlite\\phpBB3.sqlite"), "the first forum's posts");
    // The first site's database has just been replaced by a plain marker text, after its hash was
    // read. Any write by the second installation would show as a difference.
    bench_.Show(select_);
    ASSERT_TRUE(paneltest::WaitFor([&] { app().process_messages(); return !select_.httpget1.Busy(); }, 60000));
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"phpBB3"));
    bench_.Type(select_.JvDirectoryEdit1, bench_.wfolder() + L"htdocs\\forum2");
    bench_.Type(select_.Edit1, L"http://localhost/forum2");
    install();
    ASSERT_EQ(todo_.Result, TOneClickToDo::Outcome::Done) << formkit::narrow(todo_.FailureReason);
    EXPECT_EQ(testsupport::read_file(bench_.path("sqlite\\phpBB3.sqlite")), "the first forum's posts");
    // sqlite_name is the file's name without folder and extension, so ".sqlite" is added wherever
    // the file is looked up.
    const std::string second = formkit::narrow(todo_.Job.sqlite_name);
    ASSERT_NE(second, "phpBB3");
    const std::string second_stored = sqlite_value(bench_.path("sqlite\\" + second + ".sqlite"), query);
    EXPECT_TRUE(phpass_matches(shown_password(), second_stored)) << second_stored;
    EXPECT_NE(shown_password(), first_password);
    const std::string second_config = testsupport::read_file(htdocs("forum2\\config.php"));
    EXPECT_NE(second_config.find("sqlite\\" + second + ".sqlite';\r\n"), std::string::npos) << second_config;
    EXPECT_NE(testsupport::read_file(htdocs("phpBB3\\config.php")).find("sqlite\\phpBB3.sqlite';"), std::string::npos);

    // An application the panel cannot give a password keeps the archive's
    // login, and the dialog asks to change it.
    bench_.Show(select_);
    ASSERT_TRUE(paneltest::WaitFor([&] { app().process_messages(); return !select_.httpget1.Busy(); }, 60000));
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Coppermine"));
    install();
    ASSERT_EQ(todo_.Result, TOneClickToDo::Outcome::Done) << formkit::narrow(todo_.FailureReason);
    EXPECT_EQ(fertig_.Edit1.text(), L"admin / qilbornatx");
    EXPECT_TRUE(fertig_.Label4.visible());
    EXPECT_TRUE(fertig_.Label5.visible());
    bench_.Screenshot(fertig_, "one_click_install_fertig_archive_login");
}

// Archives the catalogue names no digest for are fetched only when the
// administrator agrees.
TEST_F(OneClick, ArchivesWithoutDigestsWaitForTheAdministrator) {
    // Neither archive has a digest, because the entry is served with an empty extra field.
    site_.add_file("phpbb", "config.php", "<?php\r\n$dbms = 'mysqli';\r\n");
    site_.add_file("phpbb_db", "phpBB3.sqlite", phpbb_database());
    serve({{"phpBB3", "phpbb", "phpBB3", "1", "phpbb", ""}});
    open_catalogue(1);
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"phpBB3"));
    // Only the next box is answered with Cancel; later ones get OK again, which the second attempt
    // below relies on.
    bench_.AnswerBoxes({IDCANCEL});
    // Clicks directly instead of calling install, because a refused installation leaves Result at
    // Pending and the helper would wait for its end in vain.
    ASSERT_TRUE(bench_.Click(select_.Button1));
    app().process_messages();
    EXPECT_NE(bench_.BoxTexts().find("(SHA-256) f"), std::string::npos) << bench_.BoxTexts();
    EXPECT_FALSE(todo_.visible());
    EXPECT_EQ(todo_.Result, TOneClickToDo::Outcome::Pending);
    // The server's log proves that nothing was fetched. The catalogue's own request does not
    // disturb the search, as oneclick.xml does not contain "phpbb".
    EXPECT_EQ(site_.log().find("phpbb"), std::string::npos) << site_.log();
    EXPECT_FALSE(testsupport::file_exists(htdocs("phpBB3")));

    install();  // agreed: the box's answer is OK from here on
    EXPECT_EQ(todo_.Result, TOneClickToDo::Outcome::Done) << formkit::narrow(todo_.FailureReason);
}

// Nothing is written when an archive is refused, and a failing step stops
// the installation with its reason instead of reporting success.
TEST_F(OneClick, RefusedArchivesAndFailedStepsStopTheInstallation) {
    add_wordpress(site_);
    site_.add_file("climb", "index.php", "x");
    site_.add_file("climb", "x.php", "evil");
    // The .rename file has the site pack x.php under a name that climbs out of the target folder.
    // The harmless index.php beside it would show a partly unpacked archive.
    testsupport::write_file(site_.archive_folder("climb") + "\\.rename", "x.php\t..\\..\\outside.php\n");
    site_.add_file("climb_db", "climb.sqlite", "db");
    site_.add_file("nodump_oc", "other.sql", "CREATE TABLE t (a INT);\n");
    site_.add_file("nodump", "index.php", "x");
    site_.add_file("drupal", "sites\\default\\settings.php", "<?php\r\n");
    site_.add_file("drupal_db", "drupal.sqlite",
                   sqlite_database("CREATE TABLE users (name TEXT, pass TEXT); INSERT INTO users VALUES ('editor', 'x');"));
    // 64 hexadecimal digits have the right form for a SHA-256 digest, so the entry is refused for
    // its value and not for its format.
    const std::string wrong_digest = "<sha256>" + std::string(64, 'b') + "</sha256>";
    serve({{"Climb", "climb", "climb", "1", "climb", ""},
           {"Digest", "wordpress", "digest", "0", "wp", wrong_digest},
           {"NoDump", "nodump", "nodump", "0", "nd", ""},
           {"Drupal", "drupal", "drupal", "1", "drupal", ""},
           {"Wordpress", "wordpress", "wordpress", "0", "wp", ""}});
    bench_.StartMysqld();
    open_catalogue(5);

    // folder_made tells the two kinds of failure apart. It is false where the archive is refused
    // before anything is unpacked, and true where a later step fails with the program files
    // already in place.
    struct Case {
        const wchar_t* app;
        const char* folder;
        const char* reason;
        bool folder_made;
    } cases[] = {
        {L"Climb", "climb", "..\\..\\outside.php", false},
        {L"Digest", "digest", "SHA-256", false},
        {L"NoDump", "nodump", "nd.sql", true},
        // The archive's database lacks the login whose password was to change.
        {L"Drupal", "drupal", "administrator login \"admin\" is not in", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(bench_.Choose(select_.ComboBox1, c.app));
        install();
        EXPECT_EQ(todo_.Result, TOneClickToDo::Outcome::Failed) << c.folder;
        EXPECT_NE(formkit::narrow(todo_.FailureReason).find(c.reason), std::string::npos)
            << c.folder << ": " << formkit::narrow(todo_.FailureReason);
        EXPECT_EQ(testsupport::file_exists(htdocs(c.folder)), c.folder_made) << c.folder;
        EXPECT_FALSE(fertig_.visible());
        // The selection is shown again for the next case, and its catalogue download has to end
        // before an entry is chosen.
        bench_.Show(select_);
        ASSERT_TRUE(paneltest::WaitFor([&] { app().process_messages(); return !select_.httpget1.Busy(); }, 60000));
    }
    // From htdocs\climb the name ..\..\outside.php leads to the bench's own folder. The web root
    // is checked too, in case only one step up had been followed.
    EXPECT_FALSE(testsupport::file_exists(bench_.path("outside.php")));
    EXPECT_FALSE(testsupport::file_exists(bench_.path("htdocs\\outside.php")));
    EXPECT_FALSE(testsupport::file_exists(bench_.path("sqlite\\climb.sqlite")));

    // The database server refuses: no success, no configuration written.
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Wordpress"));
    // From here mysql ends with exit code 1 and this message, although the server is running.
    bench_.Answer("mysql", 1, "ERROR 1006 (HY000): Can't create database");
    install();
    EXPECT_EQ(todo_.Result, TOneClickToDo::Outcome::Failed);
    // The archive was unpacked, but its configuration still has the old values: it is rewritten
    // only after the database steps have succeeded.
    EXPECT_NE(testsupport::read_file(htdocs("wordpress\\wp-config.php")).find("'old'"), std::string::npos);
    EXPECT_FALSE(fertig_.visible());
    EXPECT_NE(bench_.BoxTexts().find("fehlgeschlagen"), std::string::npos);
}

// Each part ends with the installation not starting: no catalogue, a name the catalogue lacks,
// typed text that is refused, and MySQL without a server.
TEST_F(OneClick, ChoiceWithoutACatalogueEntryCannotBeInstalled) {
    add_wordpress(site_);
    serve({{"Wordpress", "wordpress", "wordpress", "1", "wp", ""}});
    set(L"general", L"download_server", L"");  // the catalogue never comes
    bench_.Show(select_);
    // Joomla can be chosen although no catalogue has arrived, so an item in the list does not
    // prove that an entry stands behind it.
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Joomla"));
    EXPECT_FALSE(select_.Button1.enabled());
    EXPECT_EQ(select_.Selected(), nullptr);

    set(L"general", L"download_server", wide(site_.base_url()));
    // Hidden first, so that open_catalogue shows the dialog anew and it fetches the catalogue from
    // the restored address.
    bench_.Hide(select_);
    open_catalogue(1);
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Wordpress"));
    EXPECT_TRUE(select_.Button1.enabled());
    // A name the catalogue lacks after a valid choice: the earlier choice
    // must not stand in for it.
    select_.ComboBox1.add_item(L"Joomla");
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Joomla"));
    EXPECT_FALSE(select_.Button1.enabled());
    EXPECT_EQ(select_.Selected(), nullptr);
    ASSERT_TRUE(bench_.Choose(select_.ComboBox1, L"Wordpress"));
    // Typed text that would break out of the PHP strings is refused.
    for (const auto& [folder, address] : std::vector<std::pair<std::wstring, std::wstring>>{
             {bench_.wfolder() + L"htdocs\\x'y", L"http://localhost/x"},
             {bench_.wfolder() + L"htdocs\\wp", L"http://localhost/'.system('calc').'"},
             {L"wp", L"http://localhost/wp"}}) {
        // The three pairs are a quote in the folder, PHP code in the address, and a folder without
        // a full path. In each pair the other field is acceptable, so the refusal has one cause.
        bench_.Type(select_.JvDirectoryEdit1, folder);
        bench_.Type(select_.Edit1, address);
        bench_.Click(select_.Button1);
        EXPECT_FALSE(todo_.visible());
        EXPECT_FALSE(testsupport::file_exists(htdocs("wp")));
    }
    // A MySQL installation needs a running database server.
    bench_.Click(select_.MySQL_Install);
    // Folder and address are both valid now, which leaves the stopped server as the only reason to
    // refuse.
    bench_.Type(select_.JvDirectoryEdit1, bench_.wfolder() + L"htdocs\\wp");
    bench_.Type(select_.Edit1, L"http://localhost/wp");
    bench_.Click(select_.Button1);
    EXPECT_FALSE(todo_.visible());
    // The message is compared as UTF-8, where \xc3\xa4 is the letter ä. The escape ends there
    // because the following u is not a hexadecimal digit.
    EXPECT_NE(bench_.BoxTexts().find("MySQL-Server l\xc3\xa4uft nicht"), std::string::npos) << bench_.BoxTexts();
}

}  // namespace

// The program's road: the main window's menu entry opens the registered
// selection dialog, which hands the job to the registered installation
// window, which shows the registered finished dialog.
TEST(OneClickEntry, MenuOpensTheRegisteredDialogs) {
    // Works without the fixture, since the dialogs have to come from the registry and be linked by
    // the program itself. No database server is needed, because phpBB3 is installed with SQLite.
    paneltest::UpdateSite site;
    site.add_file("phpbb", "config.php", "$dbms = 'mysqli';\r\n");
    site.add_file("phpbb_db", "phpBB3.sqlite", phpbb_database());
    ASSERT_TRUE(site.start());
    testsupport::write_file(site.file("oneclick.xml"),
                            "<oneclick><software><app>phpBB3</app><url>" + site.url("phpbb") +
                                "</url><default_path>phpBB3</default_path><sqlite>1</sqlite><dbname>phpbb</dbname>"
                                "</software></oneclick>");
    bench::DialogBench bench;
    CreateDirectoryA(bench.path("htdocs").c_str(), nullptr);
    bench.main().UpdateSetting(L"apache_settings", L"docroot", bench.wfolder() + L"htdocs");
    bench.main().UpdateSetting(L"general", L"download_server", wide(site.base_url()));
    // The settings are in place before the dialogs are created and opened, so the menu entry finds
    // the web root and the download server.
    panel::CreateRegisteredDialogs(app(), bench.main());
    auto* select = dynamic_cast<TOneClickInstall*>(panel::FindDialog(L"OneClickInstall"));
    auto* todo = dynamic_cast<TOneClickToDo*>(panel::FindDialog(L"OneClickToDo"));
    auto* fertig = dynamic_cast<TOneClickInstallFertig*>(panel::FindDialog(L"OneClickInstallFertig"));
    // A cast gives null both for a name that is not registered and for a dialog of another class,
    // so this covers the two together.
    ASSERT_TRUE(select && todo && fertig);
    EXPECT_NE(panel::FindDialog(L"AddonsConfig"), nullptr);
    EXPECT_NE(panel::FindDialog(L"AddonsInstallation"), nullptr);

    // The first function opens the selection modally and the second works on it while it is shown.
    // An ASSERT in there leaves only that function, so the checks after the call still run.
    bench.WhileModal([&] { bench.main().ApacheConfigPopup.item(L"N1ClickInstallation1").OnClick(); },
                     [&](formkit::Form& shown) {
                         ASSERT_EQ(&shown, select);
                         ASSERT_TRUE(paneltest::WaitFor(
                             [&] {
                                 app().process_messages();
                                 return select->ComboBox1.item_count() == 1 && !select->httpget1.Busy();
                             },
                             60000));
                         ASSERT_TRUE(bench.Choose(select->ComboBox1, L"phpBB3"));
                         bench.Click(select->Button1);
                     });
    // The installation goes on after the modal selection has ended, so its result is awaited out
    // here, again with the messages pumped by hand.
    ASSERT_TRUE(paneltest::WaitFor(
        [&] {
            app().process_messages();
            return todo->Result != TOneClickToDo::Outcome::Pending;
        },
        120000));
    EXPECT_EQ(todo->Result, TOneClickToDo::Outcome::Done) << formkit::narrow(todo->FailureReason);
    EXPECT_TRUE(fertig->visible());
    EXPECT_EQ(fertig->TUrl, L"http://localhost/phpBB3");
    EXPECT_NE(testsupport::read_file(bench.path("htdocs\\phpBB3\\config.php")).find("$dbms = 'sqlite';"),
              std::string::npos);
    // The registered dialogs were created with bench.main(), so they are freed while bench still
    // exists.
    panel::FreeRegisteredDialogs();
}
