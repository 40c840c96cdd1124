#include <gtest/gtest.h>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/hosts/hosts_edit.h"
#include "panel/dialogs/hosts/hosts_edit_new.h"
#include "panel/dialogs/hosts/hosts_entries.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"

using paneltest::app;

namespace {

class HostsEditDialog : public ::testing::Test {
protected:
    void SetUp() override {
        hosts_ = bench_.path("hosts");
        dialog_.HostsPath = paneltest::wide(hosts_);
    }
    std::vector<std::wstring> listed() {
        std::vector<std::wstring> out;
        for (int row = 0; row < dialog_.ListView1.row_count(); ++row) out.push_back(dialog_.ListView1.cell(row, 0));
        return out;
    }
    void add_row(const std::wstring& domain) {
        bench_.main().ZQuery1.set_sql(L"INSERT INTO hosts (domain) VALUES (:d)");
        bench_.main().ZQuery1.bind("d", domain);
        bench_.main().ZQuery1.exec_sql();
    }
    // Creates a domain through the small dialog, as the user does.
    void create(const std::wstring& domain) {
        bench_.WhileModal([&] { bench_.Click(dialog_.Button3); },
                          [&](formkit::Form& form) {
                              auto& create = dynamic_cast<THostsEditNew&>(form);
                              bench_.Type(create.Edit1, domain);
                              bench_.Click(create.Button1);
                          });
    }

    bench::DialogBench bench_;
    THostsEdit dialog_{app(), bench_.main()};
    std::string hosts_;
};

TEST_F(HostsEditDialog, ShowsTheTableAndTheFile) {
    testsupport::write_file(hosts_, "# hosts\r\n127.0.0.1 localhost\r\n127.0.0.1 shop.test\r\n");
    add_row(L"shop.test");
    add_row(L"blog.test");
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.caption(), L"Fake-Domains (hosts) bearbeiten");
    EXPECT_EQ(dialog_.ListView1.column_caption(0), L"Domain");
    EXPECT_EQ(listed(), (std::vector<std::wstring>{L"shop.test", L"blog.test"}));
    EXPECT_EQ(dialog_.Memo1.text(), L"# hosts\r\n127.0.0.1 localhost\r\n127.0.0.1 shop.test\r\n");
    bench_.Screenshot(dialog_, "hosts_edit");
    bench_.Hide(dialog_);
}

TEST_F(HostsEditDialog, CreatingAddsTheRowAndTheLineWithUnsavedEdits) {
    testsupport::write_file(hosts_, "127.0.0.1 localhost\r\n");
    bench_.Show(dialog_);
    bench_.Type(dialog_.Memo1, dialog_.Memo1.text() + L"10.0.0.5 nas.lan\r\n");
    bool pictured = false;
    bench_.WhileModal([&] { bench_.Click(dialog_.Button3); },
                      [&](formkit::Form& form) {
                          auto& create = dynamic_cast<THostsEditNew&>(form);
                          EXPECT_EQ(create.caption(), L"Neuen Host anlegen");
                          bench_.Type(create.Edit1, L"shop.test");
                          pictured = !bench_.Screenshot(create, "hosts_edit_new").empty();
                          bench_.Click(create.Button1);
                          EXPECT_NE(create.modal_result(), formkit::mrNone) << "closes after creating";
                      });
    EXPECT_TRUE(pictured);
    EXPECT_EQ(testsupport::read_file(hosts_), "127.0.0.1 localhost\r\n10.0.0.5 nas.lan\r\n127.0.0.1 shop.test\r\n");
    EXPECT_EQ(listed(), std::vector<std::wstring>{L"shop.test"});
    ASSERT_FALSE(bench_.boxes().empty());
    EXPECT_EQ(bench_.boxes().back().text, L"Host angelegt.");
    bench_.Hide(dialog_);
}

// A name that would change the meaning of its line is refused before the
// table or the file change.
TEST_F(HostsEditDialog, CreatingRefusesANameThatIsNoHostName) {
    testsupport::write_file(hosts_, "127.0.0.1 localhost\r\n");
    bench_.Show(dialog_);
    for (const wchar_t* bad : {L"", L"a b", L"evil.test\r\n0.0.0.0 bank.example", L"x#y", L"-a.test", L"a..b"}) {
        SCOPED_TRACE(formkit::narrow(bad));
        create(bad);
        EXPECT_EQ(testsupport::read_file(hosts_), "127.0.0.1 localhost\r\n");
        EXPECT_TRUE(listed().empty());
    }
    EXPECT_TRUE(IsValidHostName(L"www.my-shop.test"));
    bench_.Hide(dialog_);
}

// Deleting removes exactly the chosen domain's line: a longer name that
// begins with it, a line with more names and other addresses stay.
TEST_F(HostsEditDialog, DeletingRemovesExactlyTheChosenEntry) {
    const std::string before =
        "127.0.0.1 shop.test.example\r\n"
        "127.0.0.1 shop.testing\r\n"
        "10.1.1.1 shop.test\r\n"
        "127.0.0.1 shop.test www.shop.test\r\n"
        "127.0.0.1\tSHOP.test  # my shop\r\n"
        "127.0.0.1 blog.test\r\n";
    testsupport::write_file(hosts_, before);
    add_row(L"shop.test");
    add_row(L"blog.test");
    bench_.Show(dialog_);
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"shop.test"));
    bench_.Click(dialog_.Button4);
    EXPECT_EQ(testsupport::read_file(hosts_),
              "127.0.0.1 shop.test.example\r\n"
              "127.0.0.1 shop.testing\r\n"
              "10.1.1.1 shop.test\r\n"
              "127.0.0.1 shop.test www.shop.test\r\n"
              "127.0.0.1 blog.test\r\n");
    EXPECT_EQ(listed(), std::vector<std::wstring>{L"blog.test"});
    EXPECT_NE(bench_.BoxTexts().find("Eintrag"), std::string::npos) << bench_.BoxTexts();

    // Nothing chosen: a request to choose, nothing changes.
    dialog_.ListView1.select_row(-1);
    const std::size_t shown = bench_.boxes().size();
    bench_.Click(dialog_.Button4);
    ASSERT_EQ(bench_.boxes().size(), shown + 1);
    EXPECT_EQ(listed(), std::vector<std::wstring>{L"blog.test"});
    bench_.Hide(dialog_);
}

// A domain whose line was removed by hand is still listed; deleting it then
// writes the memo as it is.
TEST_F(HostsEditDialog, DeletingADomainWithoutALineWritesTheMemo) {
    testsupport::write_file(hosts_, "127.0.0.1 localhost\r\n");
    add_row(L"gone.test");
    bench_.Show(dialog_);
    bench_.Type(dialog_.Memo1, L"127.0.0.1 localhost\r\n# edited\r\n");
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"gone.test"));
    bench_.Click(dialog_.Button4);
    EXPECT_EQ(testsupport::read_file(hosts_), "127.0.0.1 localhost\r\n# edited\r\n");
    EXPECT_TRUE(listed().empty());
    bench_.Hide(dialog_);
}

TEST_F(HostsEditDialog, SavingByHandReplacesTheFileWhole) {
    testsupport::write_file(hosts_, "127.0.0.1 localhost\r\n");
    bench_.Show(dialog_);
    bench_.Type(dialog_.Memo1, L"127.0.0.1 localhost\r\n192.168.0.9 printer\r\n");
    bench_.Click(dialog_.Button1);
    EXPECT_EQ(testsupport::read_file(hosts_), "127.0.0.1 localhost\r\n192.168.0.9 printer\r\n");
    EXPECT_FALSE(testsupport::file_exists(hosts_ + ".tmp"));
    ASSERT_FALSE(bench_.boxes().empty());
    EXPECT_EQ(bench_.boxes().back().caption, L"Fertig");
    bench_.Hide(dialog_);
}

// A missing file opens as an empty one and the first domain creates it; a
// file that cannot be read is reported and never written over.
TEST_F(HostsEditDialog, MissingAndUnreadableFiles) {
    bench_.Show(dialog_);
    EXPECT_EQ(dialog_.Memo1.text(), L"");
    create(L"first.test");
    EXPECT_EQ(testsupport::read_file(hosts_), "127.0.0.1 first.test\r\n");
    bench_.Hide(dialog_);

    testsupport::write_file(hosts_, "127.0.0.1 keep.me\r\n");
    HANDLE locked = CreateFileA(hosts_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    const std::size_t shown = bench_.boxes().size();
    bench_.Show(dialog_);
    EXPECT_GT(bench_.boxes().size(), shown) << "the read failure is reported";
    bench_.Type(dialog_.Memo1, L"");
    bench_.Click(dialog_.Button1);
    CloseHandle(locked);
    EXPECT_EQ(testsupport::read_file(hosts_), "127.0.0.1 keep.me\r\n");
    bench_.Hide(dialog_);
}

// The hosts file is written back in the encoding and with the line ends it
// came in: Notepad's UTF-16 file keeps localhost and every other entry.
// Each case adds a domain, then deletes a domain whose line carries no
// remark, through the dialog.
TEST_F(HostsEditDialog, KeepsTheFilesEncodingAndLineEnds) {
    auto utf16 = [](const std::wstring& text, bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            out += big ? high : low;
            out += big ? low : high;
        }
        return out;
    };
    const std::wstring before = L"# M\u00fcller\r\n127.0.0.1 localhost\r\n127.0.0.1 old.test\r\n";
    const std::wstring after = L"# M\u00fcller\r\n127.0.0.1 localhost\r\n127.0.0.1 new.test\r\n";
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"UTF-16 LE", utf16(before, false), utf16(after, false)},
        {"UTF-16 BE", utf16(before, true), utf16(after, true)},
        {"UTF-8 with mark", "\xEF\xBB\xBF# M\xC3\xBCller\r\n127.0.0.1 localhost\r\n127.0.0.1 old.test\r\n",
         "\xEF\xBB\xBF# M\xC3\xBCller\r\n127.0.0.1 localhost\r\n127.0.0.1 new.test\r\n"},
        {"UTF-8", "# M\xC3\xBCller\r\n127.0.0.1 localhost\r\n127.0.0.1 old.test\r\n",
         "# M\xC3\xBCller\r\n127.0.0.1 localhost\r\n127.0.0.1 new.test\r\n"},
        {"ANSI", "# M\xFCller\r\n127.0.0.1 localhost\r\n127.0.0.1 old.test\r\n",
         "# M\xFCller\r\n127.0.0.1 localhost\r\n127.0.0.1 new.test\r\n"},
        {"LF line ends", "# hosts\n127.0.0.1 localhost\n127.0.0.1 old.test", "# hosts\n127.0.0.1 localhost\n127.0.0.1 new.test\n"},
    };
    add_row(L"old.test");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::write_file(hosts_, c.before);
        bench_.Show(dialog_);
        create(L"new.test");
        ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"old.test"));
        bench_.Click(dialog_.Button4);
        EXPECT_EQ(testsupport::read_file(hosts_), c.after);
        EXPECT_EQ(bench_.boxes().back().text, L"Der Eintrag wurde gel\u00f6scht.");
        bench_.Hide(dialog_);
        // Back to the starting rows for the next case.
        bench_.main().ZQuery1.set_sql(L"DELETE FROM hosts");
        bench_.main().ZQuery1.exec_sql();
        add_row(L"old.test");
    }
}

// A delete is reported as one only when the file lost the domain's line;
// one that could not be saved keeps the row, and a file that could not be
// read as text is never written over.
TEST_F(HostsEditDialog, DeleteSaysWhatHappenedToTheFile) {
    testsupport::write_file(hosts_, "127.0.0.1 localhost\r\n");
    add_row(L"gone.test");
    bench_.Show(dialog_);
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"gone.test"));
    bench_.Click(dialog_.Button4);
    EXPECT_EQ(bench_.boxes().back().text.find(L"gel\u00f6scht."), std::wstring::npos) << bench_.BoxTexts();
    EXPECT_NE(bench_.boxes().back().text.find(L"hosts-Datei"), std::wstring::npos) << bench_.BoxTexts();
    bench_.Hide(dialog_);

    // Half a UTF-16 character: not text the editor may write back.
    const std::string broken = std::string("\xFF\xFE", 2) + std::string("1\0" "2\0" "7", 5);
    testsupport::write_file(hosts_, broken);
    add_row(L"kept.test");
    const std::size_t shown = bench_.boxes().size();
    bench_.Show(dialog_);
    EXPECT_GT(bench_.boxes().size(), shown) << "the read failure is reported";
    create(L"other.test");
    ASSERT_TRUE(bench_.ChooseRow(dialog_.ListView1, L"kept.test"));
    bench_.Click(dialog_.Button4);
    EXPECT_EQ(testsupport::read_file(hosts_), broken);
    EXPECT_EQ(listed(), std::vector<std::wstring>{L"kept.test"});
    bench_.Hide(dialog_);
}

// The main window's menu entry opens the registered editor.
TEST(HostsEditEntry, IsRegisteredUnderItsMenuName) {
    bench::DialogBench bench;
    panel::CreateRegisteredDialogs(app(), bench.main());
    formkit::Form* form = panel::FindDialog(L"HostsEdit");
    ASSERT_NE(form, nullptr);
    EXPECT_NE(dynamic_cast<THostsEdit*>(form), nullptr);
    bench.WhileModal([&] { bench.main().ApacheConfigPopup.item(L"FakeDomains1").OnClick(); },
                     [&](formkit::Form& shown) { EXPECT_EQ(&shown, form); });
    panel::FreeRegisteredDialogs();
}

}  // namespace
