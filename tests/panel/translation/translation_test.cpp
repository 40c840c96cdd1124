/*
 * Checks the language files and the code that puts their texts on forms. The shipped files are
 * compared with the program's id tables in both directions, so a missing id shows up as well as a
 * superfluous one. ProfileFile writes small files of its own to test parsing, lookup and caching.
 * PanelFolder runs the main window, and plain forms registered under a translation name, on copies
 * of the shipped database and language files. LangCode is a global that decides which language is
 * applied, so those tests set it before they translate.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "panel/core/main_window/tform1.h"
#include "panel/core/servers/server_state.h"
#include "panel/core/translation/language_file.h"
#include "panel/core/translation/text_table.h"
#include "panel/core/translation/translate_form.h"
#include "panel/formkit/message_box_capture.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

// Brings an id to the form in which ids are compared, as lookup ignores case and trailing blanks:
// "domainkonfig_vhosts " becomes "domainkonfig_vhosts".
std::wstring folded(std::wstring id) {
    while (!id.empty() && id.back() == L' ') id.pop_back();
    CharLowerBuffW(id.data(), static_cast<DWORD>(id.size()));
    return id;
}

// The keys of section "vantora", as the profile interface lists them.
std::set<std::wstring> file_ids(const std::wstring& file) {
    // Room for 1048576 characters: GetPrivateProfileSectionW cuts off a section that does not fit,
    // and the ids behind the cut would be reported as missing.
    std::vector<wchar_t> buffer(1 << 20);
    DWORD n = GetPrivateProfileSectionW(L"vantora", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    std::set<std::wstring> ids;
    // The buffer holds key=value strings, each ended by a null. Adding the length plus 1 steps to
    // the next string: with "a=1" and "b=2" the positions are 0 and 4, and the loop ends at 8.
    for (std::size_t at = 0; at < n;) {
        std::wstring line(buffer.data() + at);
        at += line.size() + 1;
        ids.insert(folded(line.substr(0, line.find(L'='))));
    }
    return ids;
}

// Collects the ids of the form table and the message table; the set merges an id that several
// entries share.
std::set<std::wstring> program_ids() {
    std::set<std::wstring> ids;
    for (const panel::FormTexts& form : panel::FormTextTable())
        for (const panel::TextEntry& entry : form.entries) ids.insert(folded(entry.id));
    for (const panel::MessageText& message : panel::MessageTextTable()) ids.insert(folded(message.id));
    return ids;
}

std::wstring shipped(const std::wstring& file) { return wide(paneltest::bin_folder()) + L"lang\\" + file; }

// Both language files hold every id a form or a message uses, with a text,
// and no id the program never asks for; the same for the hint files.
TEST(LanguageFiles, HoldExactlyTheIdsTheProgramUses) {
    const std::set<std::wstring> used = program_ids();
    // The fixed count catches an id that vanished from the tables and from both files alike, which
    // the comparisons below would let pass.
    EXPECT_EQ(used.size(), 426u) << "427 ids, two of which differ only in case";
    for (const wchar_t* lang : {L"de.ini", L"en.ini"}) {
        SCOPED_TRACE(formkit::narrow(lang));
        const std::set<std::wstring> in_file = file_ids(shipped(lang));
        for (const std::wstring& id : used) {
            EXPECT_TRUE(in_file.count(id)) << "missing " << formkit::narrow(id);
            // ProfileText also returns an empty string for an id that is absent, so presence is
            // checked separately above to tell the two cases apart.
            EXPECT_FALSE(panel::ProfileText(shipped(lang), id).empty()) << "empty " << formkit::narrow(id);
        }
        for (const std::wstring& id : in_file) EXPECT_TRUE(used.count(id)) << "unused " << formkit::narrow(id);
    }
    for (const wchar_t* lang : {L"hints\\de.ini", L"hints\\en.ini"}) {
        std::set<std::wstring> hints;
        // These ids go in unfolded while file_ids folds its own, so HintIds must list them in
        // lower case and without trailing blanks.
        for (const wchar_t* id : panel::HintIds()) hints.insert(id);
        EXPECT_EQ(file_ids(shipped(lang)), hints) << formkit::narrow(lang);
    }
    // Ids that code fetches by name rather than through the table.
    for (panel::ServerState state :
         {panel::ServerState::NotSetUp, panel::ServerState::Stopped, panel::ServerState::Running})
        EXPECT_TRUE(used.count(panel::StateTextId(state)));
    // The set holds folded ids, so a name looked up in it directly has to be in lower case.
    for (const wchar_t* id : {L"tray_hint", L"uac_warnung", L"vanto_is_ready"}) EXPECT_TRUE(used.count(id));
    EXPECT_EQ(panel::FormTextTable().size(), 37u);
}

// The German texts the main window's design carries.
TEST(LanguageFiles, GermanTextsAreTheDesignsOwn) {
    // One id has a trailing blank and one a capital letter, so the lookup has to cope with both on
    // the shipped file.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"apache_und_php", L"Apache und PHP"},        {L"mail_server", L"Tolvane/32 Mail-Server"},
        {L"nicht_eingerichtet", L"Nicht eingerichtet"}, {L"localhost_offnen", L"localhost \u00f6ffnen"},
        {L"benutzerkonto_andern", L"Service-Benutzerkonto \u00e4ndern"},
        {L"domainkonfig_vhosts ", L"Domain-Konfig. (vhosts)"}, {L"Fortschritt", L"Fortschritt"},
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(panel::ProfileText(shipped(L"de.ini"), id), text);
}

// Holds one small language file that a test can rewrite, with a time stamp that moves on at each
// write.
class ProfileFile : public ::testing::Test {
protected:
    // Writes the file as the panel ships its files: UTF-16 with a mark.
    void write(const std::wstring& text) {
        std::string bytes = "\xFF\xFE";
        for (wchar_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        ASSERT_TRUE(testsupport::write_file(formkit::narrow(path_), bytes));
        // A later time stamp, as an edit some time later has.
        static LONGLONG step = 0;
        FILETIME t;
        GetSystemTimeAsFileTime(&t);
        // The two 32-bit halves are joined for the addition so that a carry reaches the upper
        // half.
        ULARGE_INTEGER v{{t.dwLowDateTime, t.dwHighDateTime}};
        v.QuadPart += static_cast<ULONGLONG>(++step) * 10000000;
        t = {v.LowPart, v.HighPart};
        HANDLE h = CreateFileW(path_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        SetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
    }
    testsupport::ScratchDir dir_{"lang"};
    // Declared after dir_ because its initialiser uses it, and members are initialised in the
    // order of declaration.
    std::wstring path_ = wide(dir_.file("xx.ini"));
};

TEST_F(ProfileFile, ParsedOncePerChangeAndLookedUpWithoutRegardToCase) {
    // The title in [other] comes first to show that only [vantora] is searched. Blanks around the
    // equals sign and the quotes around a value are dropped, while \n stays two characters until
    // ExpandLineBreaks turns it into a line break.
    write(L"[other]\r\ntitle=elsewhere\r\n[vantora]\r\nTitle = Hallo\r\nquoted=\"Welt\"\r\nzwei=eins\\nzwei\r\n");
    // The counter runs on through the whole process, so only the difference from here means
    // anything.
    const int before = panel::ProfileParseCount();
    EXPECT_EQ(panel::ProfileText(path_, L"title"), L"Hallo");
    EXPECT_EQ(panel::ProfileText(path_, L"TITLE "), L"Hallo");
    EXPECT_EQ(panel::ProfileText(path_, L"quoted"), L"Welt");
    EXPECT_EQ(panel::ProfileText(path_, L"missing"), L"");
    EXPECT_EQ(panel::ExpandLineBreaks(panel::ProfileText(path_, L"zwei")), L"eins\r\nzwei");
    // Five lookups, one of them for an id that does not exist, cost a single parse.
    EXPECT_EQ(panel::ProfileParseCount(), before + 1);

    write(L"[vantora]\r\ntitle=Neu\r\n");
    EXPECT_EQ(panel::ProfileText(path_, L"title"), L"Neu");
    // The new content replaces the old one completely; an id that is no longer in the file must
    // not be answered from the earlier parse.
    EXPECT_EQ(panel::ProfileText(path_, L"quoted"), L"");
    EXPECT_EQ(panel::ProfileParseCount(), before + 2);

    // Once the file is gone, the texts parsed from it must not be served any more.
    DeleteFileW(path_.c_str());
    EXPECT_EQ(panel::ProfileText(path_, L"title"), L"");
}

TEST(LineBreaks, BackslashNBecomesCrLf) {
    // Only a backslash directly followed by n is replaced. A doubled backslash is no escape: of
    // two backslashes and an n the first stays and the rest becomes CR LF. A backslash at the end
    // is kept.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a\\nb", L"a\r\nb"}, {L"\\n", L"\r\n"}, {L"a\\", L"a\\"}, {L"a\\\\nb", L"a\\\r\nb"}, {L"plain", L"plain"},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(panel::ExpandLineBreaks(stored), shown);
}

// A panel folder with the shipped database and language files.
class PanelFolder : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on an incomplete
    // folder.
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        ASSERT_TRUE(paneltest::copy_language_files(dir_.path()));
    }
    std::wstring folder() const { return wide(dir_.path()) + L"\\"; }
    testsupport::ScratchDir dir_{"panel"};
};

TEST_F(PanelFolder, MainWindowTranslatesAndSwitchesLanguageAtRunTime) {
    // Held by pointer because the form has to outlive the message box capture, which covers only
    // its creation.
    std::unique_ptr<TForm1> form;
    {
        formkit::MessageBoxCapture boxes(app());
        form = std::make_unique<TForm1>(app(), folder());
        form->UpdateSetting(L"general", L"lang", L"de");
    }
    // The constructor had already chosen its language before the setting was changed, so the
    // global is brought into line by hand.
    LangCode = L"de";
    // The log keeps its output; only the ready note follows the language.
    form->Memo1.set_text(L"Vantora is ready.\r\nold output");
    form->FormShow();
    EXPECT_EQ(form->GroupBox1.text(), L"Apache und PHP");
    EXPECT_EQ(form->GroupBox2.text(), L"Tolvane/32 Mail-Server");
    EXPECT_EQ(form->Label3.text(), L"Nicht eingerichtet");
    EXPECT_EQ(form->MailStopButton.text(), L"Stop");
    EXPECT_EQ(form->find_menu_item(L"Benutzerkontondern1")->caption(), L"Service-Benutzerkonto \u00e4ndern");
    EXPECT_EQ(form->find_menu_item(L"VHostsDomains1")->caption(), L"Domain-Konfig. (vhosts)");
    EXPECT_EQ(form->Memo1.text(), L"Vantora ist bereit.\r\nold output");

    // One menu choice has to do three things: change LangCode, store the language in the database
    // and translate the open window again.
    ASSERT_TRUE(form->OptionsPopupMenu1.choose(L"English1"));
    EXPECT_EQ(LangCode, L"en");
    EXPECT_EQ(form->GetSetting(L"general", L"lang"), L"en");
    EXPECT_EQ(form->GroupBox1.text(), L"Apache and PHP");
    EXPECT_EQ(form->Label1.text(), L"Not set up");
    EXPECT_EQ(form->find_menu_item(L"Entfernen5")->caption(), L"Remove");
    EXPECT_EQ(form->Memo1.text(), L"Vantora is ready.\r\nold output");

    ASSERT_TRUE(form->OptionsPopupMenu1.choose(L"GermanDeutsch1"));
    EXPECT_EQ(form->GetSetting(L"general", L"lang"), L"de");
    EXPECT_EQ(form->GroupBox1.text(), L"Apache und PHP");
}

// A language file that lacks ids leaves exactly those captions empty.
TEST_F(PanelFolder, MissingIdsGiveEmptyCaptionsOnly) {
    const std::string de = dir_.path() + "\\lang\\de.ini";
    // A null value makes WritePrivateProfileStringA delete the key, so the id is really absent and
    // not just empty.
    ASSERT_TRUE(WritePrivateProfileStringA("vantora", "mysql_server", nullptr, de.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("vantora", "stop", nullptr, de.c_str()));
    formkit::MessageBoxCapture boxes(app());
    TForm1 form(app(), folder());
    // Set after the form is built, since the constructor puts its own choice into LangCode.
    LangCode = L"de";
    TranslateForm(L"main");
    EXPECT_EQ(form.GroupBox4.text(), L"");
    EXPECT_EQ(form.ApacheStopButton.text(), L"");
    EXPECT_EQ(form.GroupBox1.text(), L"Apache und PHP");
    EXPECT_EQ(form.ApacheStartButton.text(), L"Start");
    // An unknown form name changes nothing and leaves the texts already applied in place.
    TranslateForm(L"no_such_form");
    EXPECT_EQ(form.GroupBox1.text(), L"Apache und PHP");
}

// Branches with more than plain assignments, on stand-in forms that carry
// the controls those branches address.
TEST_F(PanelFolder, ListsJoinedTextsAndHints) {
    formkit::MessageBoxCapture boxes(app());
    TForm1 main(app(), folder());
    LangCode = L"en";

    formkit::Form setup(app(), L"", 300, 200);
    formkit::Control& combo = setup.add_control(formkit::ControlKind::ComboBox, L"ComboBox1", L"", 0, 0, 200, 100);
    formkit::Control& doc_root = setup.add_control(formkit::ControlKind::Edit, L"Edit1", L"", 0, 30, 100, 20);
    formkit::Control& port = setup.add_control(formkit::ControlKind::Edit, L"Edit3", L"", 0, 60, 100, 20);
    // An entry that translation must remove: the list is filled anew, giving 3 items, where
    // appending would give 4.
    combo.add_item(L"old");
    // TranslateForm finds a form by the name it is registered under, so a plain form with the
    // right control names can stand for the real one.
    panel::RegisterTranslatedForm(L"apache_new", setup);
    TranslateForm(L"apache_new");
    EXPECT_EQ(setup.caption(), L"Set up Apache and PHP");
    ASSERT_EQ(combo.item_count(), 3);
    EXPECT_EQ(combo.item(0), L"Production (normal security)");
    EXPECT_EQ(combo.item(2), L"Development mode");
    EXPECT_EQ(combo.item_index(), 0);

    main.UpdateSetting(L"general", L"hints_off", L"1");
    TranslateHints(L"apache_new");
    EXPECT_EQ(doc_root.hint(), L"");
    // Switching the setting back shows that it is read again on the second call and not remembered
    // from the first.
    main.UpdateSetting(L"general", L"hints_off", L"0");
    TranslateHints(L"apache_new");
    // The first mention of the words must be the one in brackets, one character after the opening
    // bracket. If both searches fail, npos is compared with npos + 1, which is 0, so the check
    // fails as well.
    EXPECT_EQ(doc_root.hint().find(L"document root"), doc_root.hint().find(L"(document root)") + 1);
    EXPECT_NE(doc_root.hint().find(L"\r\n"), std::wstring::npos);
    EXPECT_NE(port.hint().find(L"TCP port"), std::wstring::npos);
    // setup is a local form, so its registration is withdrawn before it goes out of scope.
    panel::ForgetTranslatedForm(setup);

    formkit::Form question(app(), L"", 300, 200);
    formkit::Control& label = question.add_control(formkit::ControlKind::Label, L"Label1", L"", 0, 0, 280, 100);
    panel::RegisterTranslatedForm(L"change_service_user_frage", question);
    TranslateForm(L"change_service_user_frage");
    // This label is expected with bare line feeds, whereas the hint above has CR LF.
    EXPECT_EQ(label.text(), L"Caution!\n\nThe account \"vantora\" is used by every service.\nIf it is reset, the services "
                            L"run again\nunder the system account.\nTo reset this service only,\nor the service and the "
                            L"account?");
    panel::ForgetTranslatedForm(question);

    formkit::Form php(app(), L"", 300, 200);
    formkit::Control& php_label = php.add_control(formkit::ControlKind::Label, L"Label1", L"", 0, 0, 280, 20);
    panel::RegisterTranslatedForm(L"apache_php_config", php);
    TranslateForm(L"apache_php_config");
    EXPECT_EQ(php_label.text(), L"Configuration:");
    EXPECT_EQ(php.caption(), L"PHP settings");
    panel::ForgetTranslatedForm(php);
}

}  // namespace
