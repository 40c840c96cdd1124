/*
 * Runs the panel's main window against a settings database and language files copied into a
 * scratch folder, a new one for each test. The tests write settings, trigger the step that reads
 * them (showing, translating or refreshing the add-on entries) and then check controls, tray icon
 * and log. That order matters, because the controls are compared with what was stored before the
 * step ran. LangCode lives outside the fixture and carries over from test to test, so the set-up
 * puts it back to German.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/core/console/memo_lines.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/core/utilities/proxy_choice.h"
#include "panel/formkit/message_box_capture.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The files must be in place before the form is built on this folder. If a copy fails, the
        // assertion ends SetUp with form_ still null; GoogleTest then skips the test body, and the
        // reset in TearDown does nothing.
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        ASSERT_TRUE(paneltest::copy_language_files(dir_.path()));
        form_ = std::make_unique<TForm1>(app(), wide(dir_.path()) + L"\\");
        LangCode = L"de";
    }
    // Destroys the form while dir_, the folder it was built on, still exists.
    void TearDown() override { form_.reset(); }

    void set(const std::wstring& table, const std::wstring& key, const std::wstring& value) {
        form_->UpdateSetting(table, key, value);
    }

    testsupport::ScratchDir dir_{"panel"};
    std::unique_ptr<TForm1> form_;
};

// Esc (IDCANCEL from the dialog manager) leaves the main window and the
// program alone; a dialog it closes.
TEST_F(MainWindow, EscClosesDialogsButNotTheMainWindow) {
    form_->show();
    form_->send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Handles whatever the command may have posted, so a delayed close or quit would show up in
    // the checks below.
    app().process_messages();
    EXPECT_TRUE(form_->visible());
    EXPECT_FALSE(app().terminated());

    // The counterpart: the same message does close a plain form, so the main window staying open
    // is its own behaviour.
    formkit::Form dialog(app(), L"dialog", 200, 100);
    dialog.show();
    dialog.send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(dialog.visible());
    form_->hide();
}

// The first minimise shows the balloon, later ones do not; a click on the
// icon brings the window back with its show step run again.
TEST_F(MainWindow, TrayBalloonOnceAndRestoreRunsTheShowStep) {
    form_->show();
    // The balloon depends on this flag; if it were already set, the count below would prove
    // nothing.
    ASSERT_EQ(form_->GetSetting(L"general", L"firstrun_done"), L"0");
    ShowWindow(form_->handle(), SW_MINIMIZE);  // as the minimise button does
    EXPECT_FALSE(form_->visible());
    EXPECT_EQ(form_->TrayIcon1.balloons_shown(), 1);
    EXPECT_EQ(form_->TrayIcon1.BalloonTitle, L"Info");
    EXPECT_NE(form_->TrayIcon1.BalloonHint.find(L"Infobereich"), std::wstring::npos);
    EXPECT_EQ(form_->GetSetting(L"general", L"firstrun_done"), L"1");

    // The log keeps the output of the panel's work (a failed set-up's):
    // only its ready note follows the language.
    const std::wstring output = L"Apache: httpd.exe could not be started\r\n(OS 10048) address in use";
    // The output goes in after the ready note and has a line break of its own, so the comparisons
    // below also show that replacing the note leaves several following lines untouched.
    form_->Memo1.set_text(form_->Memo1.text() + L"\r\n" + output);
    set(L"general", L"apache_install", L"1");
    set(L"general", L"apache_service", L"0");
    // The settings changed while the window was hidden. Apache set up but not running must now
    // appear as "Gestoppt" with the start and configuration buttons, which proves that the restore
    // read them again.
    form_->TrayIcon1Click();
    EXPECT_TRUE(form_->visible());
    EXPECT_FALSE(IsIconic(form_->handle()));
    EXPECT_EQ(form_->Memo1.text(), L"Vantora ist bereit.\r\n" + output);
    form_->English1Click();
    EXPECT_EQ(form_->Memo1.text(), L"Vantora is ready.\r\n" + output);
    form_->GermanDeutsch1Click();
    EXPECT_EQ(form_->Label1.text(), L"Gestoppt");
    EXPECT_TRUE(form_->ApacheStartButton.visible());
    EXPECT_TRUE(form_->ApacheStartDrop.visible());
    EXPECT_TRUE(form_->ApacheConfigButton.visible());
    EXPECT_FALSE(form_->ApacheCreateButton.visible());

    ShowWindow(form_->handle(), SW_MINIMIZE);
    // Still 1 after the second minimise, since firstrun_done is now "1".
    EXPECT_EQ(form_->TrayIcon1.balloons_shown(), 1);
    ASSERT_TRUE(form_->TrayPopup.choose(L"ffnen1"));
    EXPECT_TRUE(form_->visible());
    form_->hide();
}

TEST_F(MainWindow, AddonEntriesFollowTheAddonsTable) {
    struct Case {
        const wchar_t* key;
        const wchar_t* item;
    };
    const Case cases[] = {{L"python_install", L"Python1"},
                          {L"perl_install", L"Perl1"},
                          {L"workbench_install", L"MySQLWorkbench1"},
                          {L"sqlitebrowser_install", L"SQLiteDatabaseBrowser1"}};
    // "1" comes before "0", so the second pass has to hide entries that the first made visible.
    // All four keys share one value in each pass, so JvArrowButton2 is checked with every add-on
    // on and with every add-on off.
    for (const wchar_t* value : {L"1", L"0"}) {
        for (const Case& c : cases) set(L"addons", c.key, value);
        form_->ShowAddonButtons();
        for (const Case& c : cases)
            EXPECT_EQ(form_->find_menu_item(c.item)->visible(), value == std::wstring(L"1")) << formkit::narrow(c.item);
        EXPECT_EQ(form_->JvArrowButton2.visible(), value == std::wstring(L"1"));
    }
}

TEST_F(MainWindow, ShowStepAppliesTheProxySetting) {
    set(L"general", L"proxy", L"1");
    set(L"general", L"proxyhost", L"proxy.lan");
    set(L"general", L"proxyport", L"3128");
    // Calling the handler directly applies the settings without opening the window; host and port
    // are then expected joined by a colon.
    form_->FormShow();
    EXPECT_EQ(form_->DownloaderProxy().mode, panel::ProxyMode::Manual);
    EXPECT_EQ(form_->DownloaderProxy().address, L"proxy.lan:3128");
}

// Past the edit control's default limit of 30,000 characters the log keeps
// growing; past its own bound the oldest lines go and the newest stay.
TEST_F(MainWindow, LogKeepsTheNewestLines) {
    const std::wstring filler(70, L'x');
    // Each line has 74 to 76 characters with its line break: 10 x 74 + 90 x 75 + 500 x 76 = 45,490
    // in all, well past 30,000. The ready note still at position 0 shows that nothing was cut.
    for (int i = 0; i < 600; ++i) panel::AppendMemoLine(form_->Memo1, std::to_wstring(i) + L" " + filler);
    std::wstring text = form_->Memo1.text();
    EXPECT_GT(text.size(), 40000u);
    EXPECT_NE(text.find(L"599 " + filler + L"\r\n"), std::wstring::npos);
    EXPECT_EQ(text.find(L"Vantora"), 0u);

    // With line breaks these lines add up to 10 x 8 + 90 x 9 + 200 x 10 = 2,890 characters, so a
    // bound of 2,000 must push out the filler and the first of the new lines too. The lower limit
    // of 1,000 catches a trim that throws away far more than needed.
    for (int i = 0; i < 300; ++i) panel::AppendMemoLine(form_->Memo1, L"line " + std::to_wstring(i), 2000);
    text = form_->Memo1.text();
    EXPECT_LE(text.size(), 2000u);
    EXPECT_GT(text.size(), 1000u);
    EXPECT_EQ(text.find(L"line "), 0u) << "cut at a line start";
    EXPECT_NE(text.find(L"line 299\r\n"), std::wstring::npos);
    EXPECT_EQ(text.find(L"Vantora"), std::wstring::npos);
}

// Every status text fits its label in the label's own font, and no visible
// control of a group overlaps another, in either language and state.
TEST_F(MainWindow, StatusLabelsFitTheirLongestTextWithoutOverlap) {
    formkit::Control* labels[] = {&form_->Label1, &form_->Label4, &form_->Label3, &form_->Label2};
    for (const wchar_t* lang : {L"de", L"en"}) {
        LangCode = lang;
        for (const wchar_t* install : {L"0", L"1"}) {
            for (const wchar_t* key : {L"apache_install", L"mysql_install", L"filezilla_install", L"tolvane_install"})
                set(L"general", key, install);
            // Has to follow the settings and LangCode, as the captions and visible buttons checked
            // below depend on both.
            TranslateForm(L"main");
            for (formkit::Control* label : labels) {
                SCOPED_TRACE(formkit::narrow(std::wstring(lang) + L" " + label->text()));
                // Measures every status text in every label, not just the one now shown, because a
                // label's state can change later without a new layout.
                for (const wchar_t* id : {L"nicht_eingerichtet", L"server_stopped", L"server_lauft"}) {
                    const std::wstring text = form_->GetTranslatedString(id);
                    EXPECT_LE(label->text_width(text), label->bounds().right - label->bounds().left);
                }
                EXPECT_LE(label->text_width(L"Starte Server..."), label->bounds().right - label->bounds().left);
                // The static control types are numbers within SS_TYPEMASK rather than separate
                // flags, so the masked value is compared whole. This type does not wrap, which
                // makes the width alone decide whether a text fits.
                EXPECT_EQ(GetWindowLongW(label->handle(), GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
            }
            // Controls may share a place as long as they are not visible together, so only the
            // visible ones are collected, anew for each language and state.
            std::vector<formkit::Control*> shown;
            for (const wchar_t* name :
                 {L"Label1", L"Label4", L"Label3", L"Label2", L"ApacheCreateButton", L"MySQLCreateButton",
                  L"FilezillaCreateButton", L"MailCreateButton", L"ApacheConfigButton", L"MySQLConfigButton",
                  L"FileZillaConfigButton", L"MailConfigButton", L"ApacheStartButton", L"MySQLStartButton",
                  L"FileZillaStartButton", L"MailStartButton", L"ApacheStartDrop", L"MySQLStartDrop",
                  L"FileZillaStartDrop", L"MailStartDrop", L"ApacheStopButton", L"MySQLStopButton",
                  L"FileZillaStopButton", L"MailStopButton", L"JvArrowButton1", L"JvArrowButton3", L"Memo1"})
                if (form_->control(name).visible()) shown.push_back(&form_->control(name));
            for (std::size_t i = 0; i < shown.size(); ++i)
                for (std::size_t j = i + 1; j < shown.size(); ++j) {
                    RECT a = shown[i]->bounds(), b = shown[j]->bounds(), both;
                    // Rectangles that merely touch pass: right and bottom edges are exclusive, so
                    // spans 0 to 10 and 10 to 20 have no common area.
                    EXPECT_FALSE(IntersectRect(&both, &a, &b))
                        << formkit::narrow(shown[i]->name()) << " overlaps " << formkit::narrow(shown[j]->name());
                }
        }
    }
}

}  // namespace
