#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/database_transfer/database_export.h"
#include "panel/dialogs/database_transfer/database_import.h"
#include "panel/dialogs/database_transfer/database_list.h"
#include "panel/dialogs/database_transfer/database_multi_import.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

// Blanks and both kinds of quotes make this password fail to log in if it is quoted wrongly
// anywhere on its way to the tools.
constexpr const char* kPanelPassword = "panelSecret7 'pw' \"x\"";
// The part of the password a command line would show verbatim: the quotes
// would reach it escaped, so the whole password is never found there.
constexpr const char* kPasswordWord = "panelSecret7";

class DatabaseTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        // The setting holds the password encrypted, while the account below gets it in plain form.
        // Both must come from the same constant, or the server would refuse the panel's login.
        bench_.main().UpdateSetting(L"general", L"mysql_p", formkit::widen(bench_.main().EncryptString(kPanelPassword)));
        bench_.SetMysqlAccount("vantora_root", "localhost", kPanelPassword);
        // The INSERT gives a structure-only export something to leave out.
        bench_.AddDatabase("shop", "CREATE TABLE items (id INT);\nINSERT INTO items VALUES (1);\n");
        bench_.AddDatabase("blog", "CREATE TABLE posts (id INT);\n");
        bench_.StartMysqld();
        CreateDirectoryA(bench_.path("exports").c_str(), nullptr);
    }
    std::vector<std::wstring> items(formkit::Control& list) {
        std::vector<std::wstring> out;
        for (int i = 0; i < list.item_count(); ++i) out.push_back(list.item(i));
        return out;
    }
    // Adds to what is already selected, so two calls choose two databases in the export list. A
    // name that isn't listed is passed over silently and leaves the selection as it was.
    void choose(formkit::Control& list, const std::wstring& name) {
        for (int i = 0; i < list.item_count(); ++i)
            if (list.item(i) == name) list.set_selected(i, true);
    }

    bench::DialogBench bench_;
};

TEST_F(DatabaseTransfer, ExportWritesOneScriptPerChosenDatabase) {
    TMySQLDatabaseExport dialog(app(), bench_.main());
    bench_.Show(dialog);
    // Hiding and showing again fills the list a second time; entries that were appended without
    // clearing would then appear twice.
    bench_.Hide(dialog);
    bench_.Show(dialog);
    auto listed = items(dialog.ListBox1);
    // Sorted so that the check doesn't depend on the order in which the dialog lists the
    // databases.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"blog", L"shop"})) << "each database once";
    choose(dialog.ListBox1, L"shop");
    choose(dialog.ListBox1, L"blog");
    // Typed with a backslash at the end, which must be gone from the field after the export.
    bench_.Type(dialog.JvDirectoryEdit1, wide(bench_.path("exports\\")));
    bench_.Click(dialog.CheckBox1);  // structure only
    bench_.Screenshot(dialog, "mysql_database_export");
    bench_.Click(dialog.BitBtn1);
    EXPECT_EQ(dialog.JvDirectoryEdit1.text(), wide(bench_.path("exports")));
    const std::string shop = testsupport::read_file(bench_.path("exports\\shop.sql"));
    EXPECT_NE(shop.find("CREATE TABLE items"), std::string::npos) << shop;
    EXPECT_EQ(shop.find("INSERT"), std::string::npos) << shop;
    EXPECT_NE(testsupport::read_file(bench_.path("exports\\blog.sql")).find("CREATE TABLE posts"), std::string::npos);
    ASSERT_EQ(bench_.boxes().size(), 1u);
    // The mask picks out the icon, so the box's other flags don't matter to the check.
    EXPECT_EQ(bench_.boxes()[0].flags & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION)) << bench_.BoxTexts();
    // The two scripts read above show that dumps ran, so this loop doesn't pass merely for lack of
    // calls.
    for (const bench::ToolCall& call : bench_.CallsOf("mysqldump")) {
        EXPECT_TRUE(call.has_arg("--no-data"));
        EXPECT_TRUE(call.has_arg("--lock-tables=false"));
    }
    EXPECT_TRUE(bench_.CommandLinesFreeOf({kPanelPassword, kPasswordWord}));
    bench_.Hide(dialog);
}

// Success only after every dump succeeded; a failed dump leaves no script
// and keeps an earlier one.
TEST_F(DatabaseTransfer, AFailedExportIsReportedAndKeepsTheEarlierScript) {
    // An older script must be in place first: a dump written straight to its final name would
    // destroy it before the failure is known.
    testsupport::write_file(bench_.path("exports\\shop.sql"), "earlier good dump\n");
    // Exit code 2 makes the run a failure, and the error number in the output is what the box must
    // pass on to the user.
    bench_.Answer("mysqldump", 2, "mysqldump: Got error: 1044: Access denied\n");
    TMySQLDatabaseExport dialog(app(), bench_.main());
    bench_.Show(dialog);
    choose(dialog.ListBox1, L"shop");
    bench_.Type(dialog.JvDirectoryEdit1, wide(bench_.path("exports")));
    bench_.Click(dialog.BitBtn1);
    ASSERT_EQ(bench_.boxes().size(), 1u);
    EXPECT_EQ(bench_.boxes()[0].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(bench_.boxes()[0].text.find(L"1044"), std::wstring::npos) << bench_.BoxTexts();
    EXPECT_EQ(testsupport::read_file(bench_.path("exports\\shop.sql")), "earlier good dump\n");
    // The folder must not keep a half-written file beside the script either.
    EXPECT_FALSE(testsupport::file_exists(bench_.path("exports\\shop.sql.part")));

    // Nothing chosen, or no folder: nothing happens and nothing is shown.
    bench_.ClearAnswer("mysqldump");
    // Calls are cleared so that an empty list afterwards proves that neither click started a tool.
    // The boxes are not cleared, so their count has to stay at the 1 from the failure above.
    bench_.ClearCalls();
    // Index -1 addresses the whole list here, which leaves nothing selected.
    dialog.ListBox1.set_selected(-1, false);
    bench_.Click(dialog.BitBtn1);
    choose(dialog.ListBox1, L"blog");
    bench_.Type(dialog.JvDirectoryEdit1, L"");
    bench_.Click(dialog.BitBtn1);
    EXPECT_EQ(bench_.boxes().size(), 1u);
    EXPECT_TRUE(bench_.Calls().empty());
    bench_.Hide(dialog);
}

TEST_F(DatabaseTransfer, ImportIntoANamedDatabaseCreatesItFirst) {
    const std::string script = bench_.path("orders.sql");
    testsupport::write_file(script, "CREATE TABLE orders (id INT);\nINSERT INTO orders VALUES (7);\n");
    TMySQLDatabaseImport dialog(app(), bench_.main());
    bench_.Show(dialog);
    EXPECT_FALSE(dialog.ComboBox1.enabled()) << "the box starts ticked";
    // While ticked, the script is expected to create its own database, so the name field opens
    // only when the tick is taken away.
    bench_.Click(dialog.CheckBox1);
    EXPECT_TRUE(dialog.ComboBox1.enabled());
    bench_.Type(dialog.dbfile, wide(script));
    // Blanks and backquotes in the name show whether it is quoted properly on both of its ways to
    // the server.
    bench_.Type(dialog.ComboBox1, L"new `shop` db");
    EXPECT_FALSE(dialog.CheckBox1.checked());
    bench_.Screenshot(dialog, "mysql_database_import");
    bench_.Click(dialog.Button1);
    ASSERT_TRUE(bench_.DatabaseExists("new `shop` db")) << bench_.BoxTexts();
    EXPECT_EQ(bench_.DatabaseStatements("new `shop` db"),
              "CREATE TABLE orders (id INT);\nINSERT INTO orders VALUES (7);\n");
    // The first run creates the database through its standard input, the second loads the script
    // into it. In SQL the name's backquotes are doubled, as an argument it goes unchanged; mixing
    // up the two forms would create one database and fill another.
    auto calls = bench_.CallsOf("mysql");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].input, "CREATE DATABASE IF NOT EXISTS `new ``shop`` db`;\n");
    EXPECT_TRUE(calls[1].has_arg("--database=new `shop` db"));
    ASSERT_EQ(bench_.boxes().size(), 1u);
    EXPECT_EQ(bench_.boxes()[0].flags & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION)) << bench_.BoxTexts();
    EXPECT_TRUE(bench_.CommandLinesFreeOf({kPanelPassword, kPasswordWord}));
}

TEST_F(DatabaseTransfer, ImportOfAScriptThatCreatesItsOwnDatabase) {
    const std::string script = bench_.path("full.sql");
    testsupport::write_file(script, "CREATE DATABASE news;\nUSE news;\nCREATE TABLE n (id INT);\n");
    TMySQLDatabaseImport dialog(app(), bench_.main());
    bench_.Show(dialog);
    // The tick stays, so no name is typed: the script's own CREATE DATABASE and USE decide where
    // the table goes.
    bench_.Type(dialog.dbfile, wide(script));
    bench_.Click(dialog.Button1);
    EXPECT_EQ(bench_.DatabaseStatements("news"), "CREATE TABLE n (id INT);\n") << bench_.BoxTexts();
    auto calls = bench_.CallsOf("mysql");
    // Nothing has to be created beforehand, so there is one run and not two.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.size(), 1u) << "only the option file: " << calls[0].command_line;

    // A failing import is no success; missing fields are asked for.
    bench_.Hide(dialog);
    bench_.Show(dialog);
    bench_.Type(dialog.dbfile, wide(script));
    bench_.Click(dialog.Button1);  // "news" exists now: the script's CREATE fails
    // Box 0 is the success of the first import, box 1 the failure of this one.
    ASSERT_EQ(bench_.boxes().size(), 2u);
    EXPECT_EQ(bench_.boxes()[1].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(bench_.boxes()[1].text.find(L"1007"), std::wstring::npos) << bench_.BoxTexts();
    bench_.Hide(dialog);
    // Showing the dialog again empties the file field, so the click that follows finds no script
    // and asks for one.
    bench_.Show(dialog);
    bench_.Click(dialog.Button1);
    EXPECT_EQ(bench_.boxes().back().text, L"Bitte alle Felder ausf\u00fcllen.");
    bench_.Hide(dialog);
}

TEST_F(DatabaseTransfer, MultiImportNamesEachDatabaseAfterItsFullFileName) {
    const std::string first = bench_.path("shop2.sql");
    // The long name with blanks and an upper-case extension would expose a name cut at a blank,
    // shortened, or kept with its ".SQL".
    const std::string second = bench_.path("My Long Archive Name.SQL");
    testsupport::write_file(first, "CREATE TABLE a (id INT);\n");
    testsupport::write_file(second, "CREATE TABLE b (id INT);\n");
    TMySQLDatabaseMultiImport dialog(app(), bench_.main());
    bench_.Show(dialog);
    // Clicked while the list is still empty, which has to end in a request for files.
    bench_.Click(dialog.BitBtn1);
    EXPECT_EQ(bench_.boxes().back().text, L"Bitte Dateien ausw\u00e4hlen.");
    dialog.AddFiles({wide(first), wide(second)});
    // The box says what its tick means: the scripts create their databases.
    EXPECT_TRUE(dialog.CheckBox1.checked());
    EXPECT_NE(dialog.CheckBox1.text().find(L"CREATE DATABASE"), std::wstring::npos) << formkit::narrow(dialog.CheckBox1.text());
    // Without the tick each script runs in a database named after its file. These two scripts have
    // neither CREATE DATABASE nor USE, so with the tick they would have no database to go to.
    bench_.Click(dialog.CheckBox1);  // the scripts create no database
    bench_.Screenshot(dialog, "mysql_database_multi_import");
    bench_.Click(dialog.BitBtn1);
    EXPECT_EQ(bench_.DatabaseStatements("shop2"), "CREATE TABLE a (id INT);\n") << bench_.BoxTexts();
    EXPECT_EQ(bench_.DatabaseStatements("My Long Archive Name"), "CREATE TABLE b (id INT);\n") << bench_.BoxTexts();
    EXPECT_EQ(panel::DatabaseNameOfScript(L"C:\\x\\y.sql"), L"y");
    bench_.Click(dialog.Button2);
    EXPECT_EQ(dialog.ListBox1.item_count(), 0);
    bench_.Hide(dialog);
}

TEST_F(DatabaseTransfer, MultiImportStopsAtTheFirstFailureAndSaysWhich) {
    const std::string bad = bench_.path("bad.sql");
    const std::string later = bench_.path("later.sql");
    testsupport::write_file(bad, "INSERT INTO nowhere VALUES (1);\n");  // the box is ticked: no database chosen
    testsupport::write_file(later, "CREATE DATABASE later;\n");
    TMySQLDatabaseMultiImport dialog(app(), bench_.main());
    bench_.Show(dialog);
    dialog.AddFiles({wide(bad), wide(later)});
    bench_.Click(dialog.BitBtn1);
    // A single box for two files: the failure is reported once, with no success message after it.
    ASSERT_EQ(bench_.boxes().size(), 1u);
    EXPECT_EQ(bench_.boxes()[0].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(bench_.boxes()[0].text.find(wide(bad)), std::wstring::npos) << bench_.BoxTexts();
    // This script would succeed by itself, so the missing database shows that the run ended at
    // bad.sql.
    EXPECT_FALSE(bench_.DatabaseExists("later"));
    bench_.Hide(dialog);
}

}  // namespace
