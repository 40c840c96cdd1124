#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/server_state.h"
#include "panel/core/servers/server_table.h"
#include "panel/core/servers/service_status.h"
#include "panel/formkit/message_box_capture.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/support/standin_tree.h"
#include "tests/support/test_support.h"

using panel::ServerId;
using paneltest::app;
using paneltest::wide;

namespace {

// The exit code is not looked at, so a caller that depends on the outcome has to check it itself,
// as the tests do with ServiceGetStatus. The wait ends after 30 seconds even if the program is
// still running.
void run_and_wait(const std::wstring& command_line) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a modifiable copy.
    std::wstring cmd = command_line;
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

class Removal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        ASSERT_TRUE(paneltest::copy_language_files(dir_.path()));
        tree_ = std::make_unique<paneltest::StandinTree>(dir_.path());
        folder_ = wide(tree_->root);
        form_ = std::make_unique<TForm1>(app(), folder_);
        LangCode = L"de";
    }
    void TearDown() override {
        for (const panel::ServerInfo& server : panel::kServers) {
            // A status of -1 means that the service is not registered, so there is nothing to
            // clean up.
            if (panel::ServiceGetStatus(nullptr, server.service) == -1) continue;
            // Stopped before it is deleted, because Windows only marks a running service for
            // deletion and keeps it registered until it ends.
            run_and_wait(std::wstring(L"net stop ") + server.service);
            run_and_wait(std::wstring(L"sc delete ") + server.service);
        }
        // Windows does not delete the file of a running program, so a process left over would keep
        // the scratch folder from being removed.
        panel::KillTask(folder_ + L"Tolvane\\tolvane.exe");
        form_.reset();
    }

    void set(const std::wstring& key, const std::wstring& value) { form_->UpdateSetting(L"general", key, value); }
    // Reads the state back from the label's font colour, so the tests judge what the user sees and
    // not an internal value.
    panel::ServerState state(ServerId id) {
        return panel::StateFromColor(form_->control(panel::Server(id).label).font_color());
    }

    testsupport::ScratchDir dir_{"removal"};
    std::unique_ptr<paneltest::StandinTree> tree_;
    std::wstring folder_;
    std::unique_ptr<TForm1> form_;
};

struct ServiceCase {
    ServerId id;
    const wchar_t* install;  // relative to the panel folder, then the switches
    const wchar_t* success;  // start of the report
};

const ServiceCase kCases[] = {
    {ServerId::Web, L"Apache2\\bin\\httpd.exe\" -k install -n ApacheServer", L"Der Apache-Webserver wurde"},
    {ServerId::Database, L"mysql\\bin\\mysqld.exe\" --install MySQL", L"Der MySQL-Server wurde"},
    {ServerId::Ftp, L"filezilla\\FileZilla server.exe\" /install", L"Der FileZilla FTP-Server wurde"},
    {ServerId::Mail, L"q32m.exe\" -i", L"Der Tolvane/32 Mail-Server wurde"},
};

// Each server registered as a service: the removal unregisters it, turns the
// group blue, clears the set-up key and only then reports success.
TEST_F(Removal, EachServiceIsUnregisteredAndItsGroupTurnsBlue) {
    for (const ServiceCase& c : kCases) {
        const panel::ServerInfo& server = panel::Server(c.id);
        SCOPED_TRACE(formkit::narrow(server.key));
        run_and_wait(L"\"" + folder_ + c.install);
        ASSERT_NE(panel::ServiceGetStatus(nullptr, server.service), -1);
        set(server.mode_key, L"1");
        set(server.install_key, L"1");
        // Brings the groups up to date with the keys just set. The service is registered but not
        // started, so its group must show Stopped; this proves that the later NotSetUp comes from
        // the removal.
        form_->MainFormButtonArrange();
        ASSERT_EQ(state(c.id), panel::ServerState::Stopped);

        // The answer is for the question; the report that follows is the second box.
        formkit::MessageBoxCapture boxes(app(), {IDYES});
        EXPECT_TRUE(form_->RemoveServer(c.id));
        EXPECT_EQ(panel::ServiceGetStatus(nullptr, server.service), -1);
        EXPECT_EQ(state(c.id), panel::ServerState::NotSetUp);
        EXPECT_TRUE(form_->control(panel::Server(c.id).create_button).visible());
        EXPECT_EQ(form_->GetSetting(L"general", server.install_key), L"0");
        // Only the install key is cleared. The choice between service and process mode survives
        // the removal.
        EXPECT_EQ(form_->GetSetting(L"general", server.mode_key), L"1");
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].flags & MB_YESNO, static_cast<UINT>(MB_YESNO));
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(boxes.shown[1].text.rfind(c.success, 0), 0u) << formkit::narrow(boxes.shown[1].text);
    }
}

TEST_F(Removal, AnswerOtherThanYesChangesNothing) {
    run_and_wait(L"\"" + folder_ + L"q32m.exe\" -i");
    set(L"tolvane_service", L"1");
    set(L"tolvane_install", L"1");
    form_->MainFormButtonArrange();
    formkit::MessageBoxCapture boxes(app(), {IDNO});
    EXPECT_FALSE(form_->RemoveServer(ServerId::Mail));
    // Only the question was shown; a refused removal gives no report.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(panel::ServiceGetStatus(nullptr, L"Tolvane32Monitoring"), -1);
    EXPECT_EQ(state(ServerId::Mail), panel::ServerState::Stopped);
    EXPECT_EQ(form_->GetSetting(L"general", L"tolvane_install"), L"1");
}

// The unregistering program is missing: the service stays, and the panel
// says so instead of reporting success.
TEST_F(Removal, FailedUnregisteringIsReportedAndTheGroupStays) {
    run_and_wait(L"\"" + folder_ + L"q32m.exe\" -i");
    // Works only because run_and_wait has let the program end: Windows refuses to delete a running
    // executable.
    ASSERT_TRUE(DeleteFileW((folder_ + L"q32m.exe").c_str()));
    set(L"tolvane_service", L"1");
    set(L"tolvane_install", L"1");
    form_->MainFormButtonArrange();
    // The service will not go away in this test, so the wait for it is cut to one second.
    form_->RemovalWaitMs = 1000;
    formkit::MessageBoxCapture boxes(app(), {IDYES});
    EXPECT_FALSE(form_->RemoveServer(ServerId::Mail));
    EXPECT_NE(panel::ServiceGetStatus(nullptr, L"Tolvane32Monitoring"), -1);
    EXPECT_EQ(state(ServerId::Mail), panel::ServerState::Stopped);
    EXPECT_EQ(form_->GetSetting(L"general", L"tolvane_install"), L"1");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[1].text.find(L"Tolvane32Monitoring"), std::wstring::npos);
    EXPECT_EQ(boxes.shown[1].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
}

// Process mode: the server's own process is ended before the group turns
// blue. Question and report come in the panel's language.
TEST_F(Removal, ProcessModeEndsTheProcess) {
    const struct {
        const wchar_t* language;
        const wchar_t* question;
        const wchar_t* success;
    } languages[] = {{L"de", L"Tolvane/32 Mailserver entfernen?", L"Der Tolvane/32 Mail-Server wurde"},
                     {L"en", L"Remove the Tolvane/32 mail server?", L"The Tolvane/32 mail server has been removed."}};
    for (const auto& l : languages) {
        SCOPED_TRACE(formkit::narrow(l.language));
        // LangCode is a global and not part of the form, so one form can serve both languages.
        LangCode = l.language;
        set(L"tolvane_service", L"0");
        set(L"tolvane_install", L"1");
        form_->DoTolvaneStart();
        // The process needs time to appear. Removing the server too early could find nothing to
        // end, and the check for a stopped process would then prove nothing.
        ASSERT_TRUE(
            paneltest::WaitFor([&] { return form_->IsProcessRunning(folder_ + L"Tolvane\\tolvane.exe", true); }, 10000));
        formkit::MessageBoxCapture boxes(app(), {IDYES});
        EXPECT_TRUE(form_->RemoveServer(ServerId::Mail));
        // Checked without waiting, so RemoveServer may return only once the process is gone.
        EXPECT_FALSE(form_->IsProcessRunning(folder_ + L"Tolvane\\tolvane.exe", true));
        EXPECT_EQ(state(ServerId::Mail), panel::ServerState::NotSetUp);
        EXPECT_EQ(form_->GetSetting(L"general", L"tolvane_install"), L"0");
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[0].text.rfind(l.question, 0), 0u) << formkit::narrow(boxes.shown[0].text);
        EXPECT_EQ(boxes.shown[1].text.rfind(l.success, 0), 0u) << formkit::narrow(boxes.shown[1].text);
    }
    // The global outlives this test, so the language is put back for whatever runs next in the
    // same process.
    LangCode = L"de";
}

}  // namespace
