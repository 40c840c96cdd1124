/*
 * Runs the core as a real Windows service and checks what the service manager records about it.
 * core_service registers the exe of a core_install under a name of its own, the tests start and
 * stop it through the net command, and its destructor stops and deletes it. The core_install has
 * to be declared first, so that its directories outlive the service.
 */
#include <gtest/gtest.h>

#include "core_program.h"

namespace {

// A service of the test's own (one name per run), removed again whatever
// happens.
class core_service {
public:
    core_service(const core_install& core, const char* tag) {
        // The process id keeps test programs running side by side apart, and the tag the tests
        // within one, as in Tolvane32TestRun1234.
        name_ = std::string("Tolvane32Test") + tag + std::to_string(GetCurrentProcessId());
        // Needs administrator rights. Without them manager_ stays null, no service is made, and
        // created() tells the test so.
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        std::string command = "\"" + core.exe() + "\" -S -D \"" + core.base.path() + "\"";
        if (manager_) {
            service_ = CreateServiceA(manager_, name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ~core_service() {
        if (service_) {
            SERVICE_STATUS status;
            // The stop is asked for before the deletion because DeleteService only marks the
            // service: it goes once it has stopped and its handles are closed.
            if (state() != SERVICE_STOPPED) ControlService(service_, SERVICE_CONTROL_STOP, &status);
            DeleteService(service_);
            CloseServiceHandle(service_);
        }
        if (manager_) CloseServiceHandle(manager_);
    }
    bool created() const { return service_ != nullptr; }
    const std::string& name() const { return name_; }
    SERVICE_STATUS status() const {
        // Zeroed so that a failed query gives state 0, which matches no service state, as those
        // begin at 1.
        SERVICE_STATUS status{};
        QueryServiceStatus(service_, &status);
        return status;
    }
    DWORD state() const { return status().dwCurrentState; }
    bool wait_for(DWORD wanted) const {
        // 400 rounds of 50 ms give the service about 20 seconds.
        for (int i = 0; i < 400; ++i) {
            if (state() == wanted) return true;
            Sleep(50);
        }
        return false;
    }

private:
    std::string name_;
    SC_HANDLE manager_ = nullptr;
    SC_HANDLE service_ = nullptr;
};

TEST(ServiceRun, NetStartRunsTheCoreAndNetStopShutsItDown) {
    core_install core;
    core_service service(core, "Run");
    ASSERT_TRUE(service.created());

    EXPECT_EQ(run_command("net start " + service.name()), 0);
    ASSERT_TRUE(service.wait_for(SERVICE_RUNNING));
    EXPECT_TRUE(testsupport::file_exists(core.run_marker()));
    EXPECT_EQ(registry_item("BaseDir", HKEY_CLASSES_ROOT), core.program.path());
    EXPECT_TRUE(service.status().dwControlsAccepted & SERVICE_ACCEPT_STOP);

    EXPECT_EQ(run_command("net stop " + service.name()), 0);
    ASSERT_TRUE(service.wait_for(SERVICE_STOPPED));
    // Stopped is reported only after the shut-down has removed the marker.
    EXPECT_FALSE(testsupport::file_exists(core.run_marker()));
    EXPECT_EQ(service.status().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
}

TEST(ServiceRun, FailedStartIsReportedAsStoppedWithItsCode) {
    core_install core;
    DeleteFileA(core.base.file("TOLVANE.INI").c_str());
    core_service service(core, "Fail");
    ASSERT_TRUE(service.created());

    // Wine's net reports a start once the service process has connected, so
    // the service manager's record is what tells.
    run_command("net start " + service.name());
    // A service that never ran counts as stopped too, so it is the codes below that prove a failed
    // start.
    ASSERT_TRUE(service.wait_for(SERVICE_STOPPED));
    SERVICE_STATUS status = service.status();
    // This code says that the service's own one is in dwServiceSpecificExitCode. The 4 there is
    // also the exit code of a windowless start without TOLVANE.INI.
    EXPECT_EQ(status.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
    EXPECT_EQ(status.dwServiceSpecificExitCode, 4u);
    EXPECT_FALSE(testsupport::file_exists(core.run_marker()));
}

}  // namespace
