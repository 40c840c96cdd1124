#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panel/core/main_window/tform1.h"
#include "panel/core/process/image_path.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/servers/server_control.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/server_state.h"
#include "panel/core/servers/service_status.h"
#include "panel/core/settings/settings_access.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/support/standin_tree.h"
#include "tests/support/test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

// Runs a command to its end (installing or stopping a service behind the
// panel's back).
void run_and_wait(const std::wstring& command_line) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = command_line;
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << formkit::narrow(command_line);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// A panel folder with the shipped settings database and the stand-in
// servers, and a main window working on it.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        tree_ = std::make_unique<paneltest::StandinTree>(dir_.path());
        folder_ = wide(tree_->root);
        form_ = std::make_unique<TForm1>(app(), folder_);
    }
    void TearDown() override {
        for (const wchar_t* image : {L"Apache2\\bin\\httpd.exe", L"mysql\\bin\\mysqld.exe", L"Tolvane\\tolvane.exe"})
            panel::KillTask(folder_ + image);
        form_.reset();
    }

    void set(const std::wstring& key, const std::wstring& value) { form_->UpdateSetting(L"general", key, value); }
    panel::ServerState state(formkit::Control& label) { return panel::StateFromColor(label.font_color()); }
    bool shown(const wchar_t* button) { return form_->control(button).visible(); }

    testsupport::ScratchDir dir_{"panel"};
    std::unique_ptr<paneltest::StandinTree> tree_;
    std::wstring folder_;
    std::unique_ptr<TForm1> form_;
};

struct ServiceCase {
    const wchar_t* name;
    const wchar_t* service;
    const wchar_t* mode_key;
    const wchar_t* install_key;
    const wchar_t* label;
    const wchar_t* install;    // relative to the panel folder, then the switches
    const wchar_t* uninstall;
    void (TForm1::*start)();
    void (TForm1::*stop)();
    int port;  // 0: web, 1: database, 2: FTP, -1: none
};

const ServiceCase kServiceCases[] = {
    {L"web", L"ApacheServer", L"apache_service", L"apache_install", L"Label1",
     L"Apache2\\bin\\httpd.exe\" -k install -n ApacheServer", L"Apache2\\bin\\httpd.exe\" -k uninstall -n ApacheServer",
     &TForm1::DoApacheStart, &TForm1::DoApacheStop, 0},
    {L"database", L"MySQL", L"mysql_service", L"mysql_install", L"Label4",
     L"mysql\\bin\\mysqld.exe\" --install MySQL", L"mysql\\bin\\mysqld.exe\" --remove MySQL", &TForm1::DoMySQLStart,
     &TForm1::DoMySQLStop, -1},
    {L"FTP", L"FileZillaServer", L"filezilla_service", L"filezilla_install", L"Label3",
     L"filezilla\\FileZilla server.exe\" /install", L"filezilla\\FileZilla server.exe\" /uninstall",
     &TForm1::DoFileZillaStart, &TForm1::DoFileZillaStop, 2},
    {L"mail", L"Tolvane32Monitoring", L"tolvane_service", L"tolvane_install", L"Label2", L"q32m.exe\" -i",
     L"q32m.exe\" -u", &TForm1::DoTolvaneStart, &TForm1::DoTolvaneStop, -1},
};

// Each server as a service: started by the panel it turns green; stopped
// or started behind the panel's back, one poll shows it; stopped by the
// panel it turns red at once.
TEST_F(Panel, ServersAsServicesFollowStartStopAndThePoll) {
    for (const ServiceCase& c : kServiceCases) {
        SCOPED_TRACE(formkit::narrow(c.name));
        run_and_wait(L"\"" + folder_ + c.install);
        ASSERT_NE(panel::ServiceGetStatus(nullptr, c.service), -1);
        set(c.mode_key, L"1");
        set(c.install_key, L"1");
        formkit::Control& label = form_->control(c.label);

        form_->MainFormButtonArrange();
        EXPECT_EQ(state(label), panel::ServerState::Stopped);
        (form_.get()->*c.start)();
        if (state(label) == panel::ServerState::Stopped) {
            // A start looks for the server only for a while (the FTP start
            // once, after a fixed 2 s); a machine under load may take longer
            // to start the service, and then the next poll shows it.
            EXPECT_TRUE(paneltest::WaitFor([&] { return form_->ServiceRunning(nullptr, c.service); }, 15000));
            form_->CheckAllForRunningTimerTimer();
        }
        EXPECT_EQ(state(label), panel::ServerState::Running);
        EXPECT_TRUE(form_->ServiceRunning(nullptr, c.service));
        if (c.port >= 0) {
            int port = c.port == 0 ? tree_->web_port : c.port == 1 ? tree_->db_port : tree_->ftp_port;
            EXPECT_TRUE(paneltest::PortAnswers(port));
        }
        // net start's own lines reached the log.
        EXPECT_NE(form_->Memo1.text().find(c.service), std::wstring::npos);

        run_and_wait(std::wstring(L"net stop ") + c.service);
        form_->CheckAllForRunningTimerTimer();
        EXPECT_EQ(state(label), panel::ServerState::Stopped);
        run_and_wait(std::wstring(L"net start ") + c.service);
        // net may return while the service still reports "start pending".
        EXPECT_TRUE(paneltest::WaitFor([&] { return panel::ServiceGetStatus(nullptr, c.service) == SERVICE_RUNNING; }, 15000));
        form_->CheckAllForRunningTimerTimer();
        EXPECT_EQ(state(label), panel::ServerState::Running);

        (form_.get()->*c.stop)();
        EXPECT_EQ(state(label), panel::ServerState::Stopped);
        EXPECT_TRUE(paneltest::WaitFor([&] { return panel::ServiceGetStatus(nullptr, c.service) == SERVICE_STOPPED; }, 15000));
        form_->CheckAllForRunningTimerTimer();
        EXPECT_EQ(state(label), panel::ServerState::Stopped);
        run_and_wait(L"\"" + folder_ + c.uninstall);
        EXPECT_TRUE(paneltest::WaitFor([&] { return panel::ServiceGetStatus(nullptr, c.service) == -1; }, 10000));
    }
}

struct ProcessCase {
    const wchar_t* name;
    const wchar_t* mode_key;
    const wchar_t* install_key;
    const wchar_t* label;
    const wchar_t* image;
    void (TForm1::*start)();
    void (TForm1::*stop)();
};

// Process mode: the executable under the panel's folder is started hidden
// and ended by the stop; a program of the same name elsewhere counts for
// nothing and is left running.
TEST_F(Panel, ServersAsProcessesStartStopAndIgnoreForeignNamesakes) {
    const ProcessCase cases[] = {
        {L"web", L"apache_service", L"apache_install", L"Label1", L"Apache2\\bin\\httpd.exe", &TForm1::DoApacheStart,
         &TForm1::DoApacheStop},
        {L"database", L"mysql_service", L"mysql_install", L"Label4", L"mysql\\bin\\mysqld.exe", &TForm1::DoMySQLStart,
         &TForm1::DoMySQLStop},
        {L"mail", L"tolvane_service", L"tolvane_install", L"Label2", L"Tolvane\\tolvane.exe", &TForm1::DoTolvaneStart,
         &TForm1::DoTolvaneStop},
    };
    testsupport::ScratchDir elsewhere("foreign");
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(formkit::narrow(c.name));
        const std::wstring ours = folder_ + c.image;
        const std::wstring file = panel::ImageFileName(c.image);
        // elsewhere\<case>\bin\<file>, with the settings files the stand-ins
        // read beside it naming a free port (other test runs on this machine
        // may hold the servers' usual ports).
        const std::string root = elsewhere.path() + "\\" + formkit::narrow(c.name);
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA((root + "\\bin").c_str(), nullptr);
        CreateDirectoryA((root + "\\conf").c_str(), nullptr);
        testsupport::write_file(root + "\\conf\\httpd.conf", "Listen " + std::to_string(paneltest::FreePort()) + "\r\n");
        testsupport::write_file(root + "\\my.ini", "[mysqld]\r\nport=" + std::to_string(paneltest::FreePort()) + "\r\n");
        const std::wstring foreign = wide(root) + L"\\bin\\" + file;
        ASSERT_TRUE(CopyFileW(ours.c_str(), foreign.c_str(), FALSE));
        ASSERT_TRUE(panel::StartHiddenProcess(panel::QuoteArgument(foreign)));
        ASSERT_TRUE(paneltest::WaitFor([&] { return panel::IsProcessRunning(foreign, true); }, 10000));

        set(c.mode_key, L"0");
        set(c.install_key, L"1");
        formkit::Control& label = form_->control(c.label);
        form_->MainFormButtonArrange();
        EXPECT_EQ(state(label), panel::ServerState::Stopped) << "a namesake elsewhere is not our server";
        form_->CheckAllForRunningTimerTimer();
        EXPECT_EQ(state(label), panel::ServerState::Stopped);

        (form_.get()->*c.start)();
        EXPECT_EQ(state(label), panel::ServerState::Running);
        EXPECT_TRUE(panel::IsProcessRunning(ours, true));
        (form_.get()->*c.stop)();
        EXPECT_EQ(state(label), panel::ServerState::Stopped);
        EXPECT_TRUE(paneltest::WaitFor([&] { return !panel::IsProcessRunning(ours, true); }, 10000));
        EXPECT_TRUE(panel::IsProcessRunning(foreign, true));

        // Started behind the panel's back: the next poll shows it.
        ASSERT_TRUE(panel::StartHiddenProcess(panel::QuoteArgument(ours)));
        ASSERT_TRUE(paneltest::WaitFor([&] { return panel::IsProcessRunning(ours, true); }, 10000));
        form_->CheckAllForRunningTimerTimer();
        EXPECT_EQ(state(label), panel::ServerState::Running);
        if (c.label == std::wstring(L"Label1")) {
            EXPECT_FALSE(shown(L"ApacheStartButton"));
        }
        panel::KillTask(ours);
        panel::KillTask(foreign);
        ASSERT_TRUE(paneltest::WaitFor([&] { return !panel::IsProcessRunning(ours, true); }, 10000));
        form_->CheckAllForRunningTimerTimer();
        EXPECT_EQ(state(label), panel::ServerState::Stopped);
    }
}

// The restart timer disables itself and restarts the server: stopped, then
// up again.
TEST_F(Panel, RestartTimerRestartsTheWebServerOnce) {
    set(L"apache_service", L"0");
    set(L"apache_install", L"1");
    form_->DoApacheStart();
    ASSERT_EQ(state(form_->Label1), panel::ServerState::Running);
    auto first = panel::FindProcessesByImage(wide(tree_->httpd()), true);
    ASSERT_EQ(first.size(), 1u);
    form_->ApacheRestartTimer.set_enabled(true);
    form_->ApacheRestartTimer.fire();
    EXPECT_FALSE(form_->ApacheRestartTimer.enabled());
    EXPECT_EQ(state(form_->Label1), panel::ServerState::Running);
    auto second = panel::FindProcessesByImage(wide(tree_->httpd()), true);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
}

// Set-up detection: a server in service mode whose service is missing is
// not set up, whatever its set-up key says.
TEST_F(Panel, CheckInstalledTruthTable) {
    run_and_wait(L"\"" + folder_ + L"Apache2\\bin\\httpd.exe\" -k install -n ApacheServer");
    struct Row { const wchar_t* server; const wchar_t* mode; const wchar_t* install; bool expected; };
    // ApacheServer exists; MySQL, FileZillaServer and Tolvane32Monitoring do not.
    const Row rows[] = {
        {L"apache", L"1", L"1", true},   {L"apache", L"1", L"0", false},    {L"apache", L"0", L"1", true},
        {L"apache", L"0", L"0", false},  {L"mysql", L"1", L"1", false},     {L"mysql", L"0", L"1", true},
        {L"mysql", L"0", L"0", false},   {L"filezilla", L"1", L"1", false}, {L"filezilla", L"0", L"1", true},
        {L"tolvane", L"1", L"1", false}, {L"tolvane", L"", L"1", true},
    };
    for (const Row& r : rows) {
        set(std::wstring(r.server) + L"_service", r.mode);
        set(std::wstring(r.server) + L"_install", r.install);
        EXPECT_EQ(form_->CheckInstalled(r.server), r.expected)
            << formkit::narrow(r.server) << " mode " << formkit::narrow(r.mode) << " install " << formkit::narrow(r.install);
    }
    EXPECT_FALSE(form_->CheckInstalled(L"unknown"));
    run_and_wait(L"\"" + folder_ + L"Apache2\\bin\\httpd.exe\" -k uninstall -n ApacheServer");
    ASSERT_TRUE(paneltest::WaitFor([] { return panel::ServiceGetStatus(nullptr, L"ApacheServer") == -1; }, 10000));

    // Now the expected service is missing: the group shows "not set up"
    // with its set-up button, and the poll leaves the blue label alone even
    // while the server's process runs.
    set(L"apache_service", L"1");
    set(L"apache_install", L"1");
    form_->MainFormButtonArrange();
    EXPECT_EQ(state(form_->Label1), panel::ServerState::NotSetUp);
    EXPECT_TRUE(shown(L"ApacheCreateButton"));
    EXPECT_FALSE(shown(L"ApacheStartButton"));
    set(L"apache_service", L"0");
    ASSERT_TRUE(panel::StartHiddenProcess(panel::QuoteArgument(wide(tree_->httpd()))));
    ASSERT_TRUE(paneltest::WaitFor([&] { return panel::IsProcessRunning(wide(tree_->httpd()), true); }, 10000));
    form_->CheckAllForRunningTimerTimer();
    EXPECT_EQ(state(form_->Label1), panel::ServerState::NotSetUp);
}

// While a start or stop runs the poll does nothing.
TEST_F(Panel, PollWaitsWhileAServerActionRuns) {
    set(L"apache_service", L"0");
    set(L"apache_install", L"1");
    form_->MainFormButtonArrange();
    ASSERT_TRUE(panel::StartHiddenProcess(panel::QuoteArgument(wide(tree_->httpd()))));
    ASSERT_TRUE(paneltest::WaitFor([&] { return panel::IsProcessRunning(wide(tree_->httpd()), true); }, 10000));
    panel::ServerActionBusy = true;
    form_->CheckAllForRunningTimerTimer();
    EXPECT_EQ(state(form_->Label1), panel::ServerState::Stopped);
    panel::ServerActionBusy = false;
    form_->CheckAllForRunningTimerTimer();
    EXPECT_EQ(state(form_->Label1), panel::ServerState::Running);
    EXPECT_EQ(form_->CheckAllForRunningTimer.interval(), 5000u);
    EXPECT_TRUE(form_->CheckAllForRunningTimer.enabled());
}

}  // namespace
