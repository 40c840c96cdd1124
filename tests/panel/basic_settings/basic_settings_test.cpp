/*
 * Drives the settings dialog through its controls, on a scratch copy of the settings database, and
 * checks what is stored afterwards. A test seeds values with set, calls FormShow to load them into
 * the controls, clicks, and reads the result with get once Button1 has saved or Button2 has
 * cancelled. The dialog and the helpers share one main window, so both see the same settings. The
 * logon task lives in the machine's Task Scheduler and not in the scratch folder, which is why the
 * fixture deletes it before and after each test. The task's XML and the about box are checked
 * without the fixture.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <string>

#include "panel/core/about/about_box.h"
#include "panel/core/basic_settings/basic_settings.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/paths/program_folder.h"
#include "panel/core/basic_settings/logon_task.h"
#include "panel/core/utilities/proxy_choice.h"
#include "panel/formkit/message_box_capture.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

// Must be the name the dialog registers by default, because the tests look the task up under it
// after saving.
constexpr wchar_t kTask[] = L"Vantora";

// Windows always runs Task Scheduler; Wine starts it on demand. The tests
// need it running before the dialog asks it anything.
void start_task_scheduler() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = OpenServiceW(manager, L"Schedule", SERVICE_START | SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr) << GetLastError();
    // The result is not checked: a service that already runs makes this call fail, and the loop
    // below judges by the state alone.
    StartServiceW(service, 0, nullptr);
    SERVICE_STATUS status{};
    const ULONGLONG deadline = GetTickCount64() + testsupport::patience_ms(10000);
    // StartService returns before the service is up, so its state is polled every 100 ms. The loop
    // also ends when a query fails or the deadline passes; the check after it then reports the
    // last state seen.
    while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_RUNNING &&
           GetTickCount64() < deadline)
        Sleep(100);
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

class BasicSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings database and the language files have to lie in the folder before the main
        // window is built on it.
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        ASSERT_TRUE(paneltest::copy_language_files(dir_.path()));
        main_ = std::make_unique<TForm1>(app(), wide(dir_.path()) + L"\\");
        dialog_ = std::make_unique<TBasicSettings>(app(), *main_);
        LangCode = L"de";
        start_task_scheduler();
        // An empty string means success. A task that does not exist has to count as success too,
        // since that is the usual state at this point.
        ASSERT_EQ(panel::DeleteLogonTask(kTask), L"");
    }
    void TearDown() override {
        // The dialog was given a reference to the main window, so it is destroyed first.
        dialog_.reset();
        main_.reset();
        // Deleted again so that a test that fails halfway leaves no task behind to start a program
        // at the next logon.
        panel::DeleteLogonTask(kTask);
    }
    void set(const std::wstring& key, const std::wstring& value) { main_->UpdateSetting(L"general", key, value); }
    std::wstring get(const std::wstring& key) { return main_->GetSetting(L"general", key); }

    // Declared first and therefore destroyed last, after the forms that work in this folder.
    testsupport::ScratchDir dir_{"panel"};
    std::unique_ptr<TForm1> main_;
    std::unique_ptr<TBasicSettings> dialog_;
};

// Opened and saved without a change, the dialog keeps what it was shown,
// except what it cannot show (an unknown proxy choice or theme).
TEST_F(BasicSettingsDialog, SaveWithoutChangesKeepsTheSettings) {
    struct Case {
        const wchar_t* proxy;
        const wchar_t* theme;
        const wchar_t* hint_delay;
        const wchar_t* saved_proxy;
        const wchar_t* saved_theme;
        const wchar_t* saved_delay;
    };
    // The first three columns are stored before the dialog opens, the last three are expected
    // after saving. In the second row an empty hint delay comes back as 5, while the x in the last
    // row is kept. The last row also turns an empty proxy choice into default and the unknown
    // theme Pink into an empty string.
    const Case cases[] = {
        {L"1", L"Carbon", L"10", L"1", L"Carbon", L"10"},
        {L"0", L"Elegant Grey", L"", L"0", L"Elegant Grey", L"5"},
        {L"default", L"Windows-Standard", L"7", L"default", L"Windows-Standard", L"7"},
        {L"", L"Pink", L"x", L"default", L"", L"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formkit::narrow(std::wstring(c.proxy) + L"/" + c.theme));
        set(L"proxy", c.proxy);
        set(L"theme", c.theme);
        set(L"hint_delay", c.hint_delay);
        set(L"proxyhost", L"proxy.lan");
        set(L"proxyport", L"8080");
        set(L"check_updates", L"1");
        set(L"hints_off", L"0");
        // Loads the stored values into the controls, so it must come after the set calls. One
        // dialog serves all rows, and without this it would still show the row before.
        dialog_->FormShow();
        EXPECT_EQ(dialog_->caption(), L"Grundeinstellungen");
        EXPECT_EQ(dialog_->TabSheet2.text(), L"Proxy");
        EXPECT_EQ(dialog_->CheckBox5.text(), L"Hilfe-Hints zeigen");
        // click returns false when the control cannot be clicked, so the assertion makes sure that
        // a save really took place.
        ASSERT_TRUE(dialog_->Button1.click());
        EXPECT_EQ(get(L"proxy"), c.saved_proxy);
        EXPECT_EQ(get(L"theme"), c.saved_theme);
        EXPECT_EQ(get(L"hint_delay"), c.saved_delay);
        EXPECT_EQ(get(L"proxyhost"), L"proxy.lan");
        EXPECT_EQ(get(L"proxyport"), L"8080");
        EXPECT_EQ(get(L"check_updates"), L"1");
        EXPECT_EQ(get(L"hints_off"), L"0");
        EXPECT_EQ(get(L"auto_execcgi"), L"1");
        EXPECT_FALSE(panel::LogonTaskExists(kTask));
        // Saving applies the proxy to the downloaders at once.
        EXPECT_EQ(main_->DownloaderProxy(),
                  panel::ProxyChoiceFromSettings(c.saved_proxy, L"proxy.lan", L"8080"));
    }
}

// Makes the same changes twice, first dismissed with Button2 and then saved with Button1, so the
// second half proves that the clicks of the first half would have changed something.
TEST_F(BasicSettingsDialog, ChangesAreStoredAndCancelStoresNothing) {
    set(L"hints_off", L"0");
    set(L"proxy", L"default");
    dialog_->FormShow();
    // The dialog opens on TabSheet1, and RadioButton3 lies on TabSheet2, so the click is refused
    // until that sheet is shown.
    EXPECT_FALSE(dialog_->RadioButton3.click()) << "on a tab not chosen";
    dialog_->CheckBox5.click();  // hints off
    dialog_->show_tab_sheet(dialog_->TabSheet2);
    EXPECT_FALSE(dialog_->CheckBox5.visible());
    EXPECT_TRUE(dialog_->RadioButton3.click());
    // Index 2 is the theme Carbon, as the saved value at the end of the test shows.
    dialog_->ComboBox1.set_item_index(2);
    dialog_->Button2.click();
    EXPECT_EQ(get(L"hints_off"), L"0");
    EXPECT_EQ(get(L"proxy"), L"default");

    // Showing the dialog again must bring back the stored values. If CheckBox5 kept its state from
    // the cancelled half, the click below would flip it back and hints_off would stay 0.
    dialog_->FormShow();
    dialog_->show_tab_sheet(dialog_->TabSheet1);
    dialog_->CheckBox5.click();
    dialog_->show_tab_sheet(dialog_->TabSheet2);
    dialog_->RadioButton3.click();
    EXPECT_FALSE(dialog_->RadioButton1.checked());
    dialog_->ComboBox1.set_item_index(2);
    dialog_->Button1.click();
    EXPECT_EQ(get(L"hints_off"), L"1");
    EXPECT_EQ(get(L"proxy"), L"0");
    EXPECT_EQ(get(L"theme"), L"Carbon");
}

// Ticking start-with-Windows asks first and registers the logon task;
// unticking deletes it. Showing the dialog asks nothing.
TEST_F(BasicSettingsDialog, AutostartTaskAndTheQuestionComesOnTicking) {
    {
        // Cancelling the question takes the tick back, so the save that follows has nothing to
        // register.
        formkit::MessageBoxCapture boxes(app(), {IDCANCEL});
        dialog_->FormShow();
        dialog_->CheckBox2.click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(L"Administratorrechte"), std::wstring::npos);
        EXPECT_FALSE(dialog_->CheckBox2.checked());
        dialog_->Button1.click();
        EXPECT_FALSE(panel::LogonTaskExists(kTask));
    }
    {
        // The task registered here is left in place, because the next block needs to find it.
        formkit::MessageBoxCapture boxes(app(), {IDOK});
        dialog_->FormShow();
        dialog_->CheckBox2.click();
        EXPECT_TRUE(dialog_->CheckBox2.checked());
        dialog_->Button1.click();
        EXPECT_EQ(boxes.shown.size(), 1u) << "the question only, no error";
        EXPECT_TRUE(panel::LogonTaskExists(kTask));
    }
    {
        // No answer is queued, since no box may appear. FormShow ticks the box because the task
        // exists, and that must not raise the question a user's click raises; unticking does not
        // ask either.
        formkit::MessageBoxCapture boxes(app());
        dialog_->FormShow();
        EXPECT_TRUE(boxes.shown.empty()) << "reading the task asks nothing";
        EXPECT_TRUE(dialog_->CheckBox2.checked());
        dialog_->CheckBox2.click();
        dialog_->Button1.click();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(panel::LogonTaskExists(kTask));
    }
}

// What Task Scheduler is given: the quoted program at every logon of an
// administrator, with the administrator's full rights (Windows starts no
// elevated program from the Run keys), never stopped after a time limit.
// Wine keeps a task but not its trigger, principal or command, so the
// definition is read here as Task Scheduler would read it.
TEST(AutostartTask, StartsTheQuotedProgramElevatedAtEveryAdministratorsLogon) {
    // The space needs the quotes, and the ampersand and angle brackets need escaping in XML.
    // Parsing must give back exactly this string.
    const std::wstring command = L"\"C:\\Program Files\\A&B <Web>\\vantora.exe\"";
    const std::wstring xml = panel::LogonTaskXml(command);
    pugi::xml_document document;
    // load_buffer counts bytes, not characters, hence the multiplication. encoding_wchar makes it
    // read the buffer as wide characters.
    ASSERT_TRUE(document.load_buffer(xml.data(), xml.size() * sizeof(wchar_t), pugi::parse_default, pugi::encoding_wchar));
    const pugi::xml_node task = document.child("Task");
    EXPECT_STREQ(task.attribute("xmlns").value(), "http://schemas.microsoft.com/windows/2004/02/mit/task");
    EXPECT_STREQ(task.child("Triggers").child("LogonTrigger").child_value("Enabled"), "true");
    EXPECT_FALSE(task.child("Triggers").child("LogonTrigger").child("UserId")) << "every administrator's logon";
    const pugi::xml_node principal = task.child("Principals").child("Principal");
    // The well-known SID of the built-in Administrators group. It is the same on every Windows,
    // whereas the group's name depends on the system language.
    EXPECT_STREQ(principal.child_value("GroupId"), "S-1-5-32-544");
    EXPECT_STREQ(principal.child_value("RunLevel"), "HighestAvailable");
    // The context ties the actions to a principal by its id, so both attributes have to hold the
    // same text.
    EXPECT_STREQ(task.child("Actions").attribute("Context").value(), principal.attribute("id").value());
    EXPECT_EQ(formkit::widen(task.child("Actions").child("Exec").child_value("Command")), command);
    // A duration of zero means no limit; Task Scheduler's default would end the program after
    // three days.
    EXPECT_STREQ(task.child("Settings").child_value("ExecutionTimeLimit"), "PT0S");
    // The default is true, which would keep the program from starting on a laptop running on
    // battery.
    EXPECT_STREQ(task.child("Settings").child_value("DisallowStartIfOnBatteries"), "false");
}

// A task that cannot be registered is reported, and the other settings are
// saved all the same.
TEST_F(BasicSettingsDialog, AutostartFailureIsReportedAndTheRestIsSaved) {
    dialog_->TaskName = L"Van|tora";  // a name Task Scheduler refuses
    set(L"check_updates", L"0");
    // The queued answer goes to the question asked on ticking. The second box is the error raised
    // while saving, and it has to name the task.
    formkit::MessageBoxCapture boxes(app(), {IDOK});
    dialog_->FormShow();
    dialog_->CheckBox2.click();
    dialog_->CheckBox1.click();
    dialog_->Button1.click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[1].text.find(L"Van|tora"), std::wstring::npos);
    EXPECT_EQ(boxes.shown[1].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(get(L"check_updates"), L"1");
    EXPECT_EQ(get(L"auto_execcgi"), L"1");
}

TEST(AboutBoxForm, ShowsProductVersionAndLinks) {
    TAboutBox box(app());
    // The umlaut is written as an escape so that the literal does not depend on the encoding of
    // the source file.
    EXPECT_EQ(box.caption(), L"Info \u00fcber");
    EXPECT_EQ(box.ProductName.text(), L"Vantora");
    EXPECT_EQ(box.Version.text(), L"Version 0.90");
    EXPECT_EQ(box.Comments.text(), kProductSite);
    EXPECT_TRUE(box.Comments.hand_cursor());
    EXPECT_TRUE(box.Label1.hand_cursor());
    EXPECT_EQ(box.Label1.font_color(), RGB(0, 0, 255));
    EXPECT_EQ(box.OKButton.ModalResult, formkit::mrOk);
}

}  // namespace
