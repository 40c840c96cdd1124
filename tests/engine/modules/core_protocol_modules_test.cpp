// tolvane.exe as a Windows service with protocol modules in [Protocols]: they
// are loaded with the table and their record, paused and continued with the
// service, and shut down in order when the service stops.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/core_program/core_program.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Registers the program as a service for one test and removes it again. The process id in the name
// keeps two test runs from meeting in the same service. If the service manager refuses, the
// handles stay null and created() reports it.
class core_service {
public:
    explicit core_service(const core_install& core) {
        name_ = "Tolvane32Modules" + std::to_string(GetCurrentProcessId());
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        std::string command = "\"" + core.exe() + "\" -S -D \"" + core.base.path() + "\"";
        if (manager_)
            service_ = CreateServiceA(manager_, name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // Stops a service that a failed assertion left running, then deletes it. DeleteService only
    // marks it: Windows removes it once it has stopped and its handles are closed.
    ~core_service() {
        if (service_) {
            SERVICE_STATUS status;
            if (state() != SERVICE_STOPPED) ControlService(service_, SERVICE_CONTROL_STOP, &status);
            wait_for(SERVICE_STOPPED);
            DeleteService(service_);
            CloseServiceHandle(service_);
        }
        if (manager_) CloseServiceHandle(manager_);
    }
    bool created() const { return service_ != nullptr; }
    bool start() const { return StartServiceA(service_, 0, nullptr) != 0; }
    bool control(DWORD code) const {
        SERVICE_STATUS status;
        return ControlService(service_, code, &status) != 0;
    }
    DWORD state() const {
        // Zeroed because a failed query would otherwise leave the state undefined; 0 equals none
        // of the service states.
        SERVICE_STATUS status{};
        QueryServiceStatus(service_, &status);
        return status.dwCurrentState;
    }
    // Polls 600 times at 50 ms, so it gives up after about 30 seconds.
    bool wait_for(DWORD wanted) const {
        for (int i = 0; i < 600; ++i) {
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

TEST(CoreProtocolModules, LoadedPausedContinuedAndShutDownWithTheService) {
    core_install core;
    // The copies behave by their file names, and REFUSE.DLL answers its initialisation with 2.
    for (const char* name : {"SMTPX.DLL", "POPX.DLL", "REFUSE.DLL"})
        ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\TEST_PROTOCOL_MODULE.DLL", core.program.file(name).c_str(), FALSE));
    std::string ini = testsupport::read_file(core.base.file("TOLVANE.INI"));
    ASSERT_TRUE(testsupport::write_file(core.base.file("TOLVANE.INI"),
                                        ini + "\r\n[Protocols]\r\nSMTPX.DLL # mail in\r\nREFUSE.DLL\r\nPOPX.DLL\r\n"));
    std::string log = core.base.file("MODULES.LOG");

    // Declared after core, so it is destroyed first: the service is stopped and deleted before the
    // install it runs from goes away.
    core_service service(core);
    ASSERT_TRUE(service.created());
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(service.wait_for(SERVICE_RUNNING));
    // A running service does not yet prove that a module was called; the log is created with the
    // first line a module writes.
    ASSERT_TRUE(wait_for_file(log, true));
    ASSERT_TRUE(service.control(SERVICE_CONTROL_PAUSE));
    ASSERT_TRUE(service.wait_for(SERVICE_PAUSED));
    ASSERT_TRUE(service.control(SERVICE_CONTROL_CONTINUE));
    ASSERT_TRUE(service.wait_for(SERVICE_RUNNING));
    ASSERT_TRUE(service.control(SERVICE_CONTROL_STOP));
    ASSERT_TRUE(service.wait_for(SERVICE_STOPPED));

    std::string calls = testsupport::read_file(log);
    std::string init = " INIT table=930/4.218 record=zeroed path=";
    EXPECT_TRUE(contains(calls, "SMTPX" + init + core.program.file("SMTPX.DLL") + " instance=own\n")) << calls;
    EXPECT_TRUE(contains(calls, "POPX" + init + core.program.file("POPX.DLL") + " instance=own\n")) << calls;
    // Adjacent lines in the search text show the order of [Protocols], with the refused module
    // between them left out.
    size_t shutdown = calls.find("SMTPX SHUTDOWN 0\nPOPX SHUTDOWN 0\n");
    ASSERT_NE(shutdown, std::string::npos) << calls;
    // The refused module is called once, for its initialisation.
    EXPECT_TRUE(contains(calls, "REFUSE INIT")) << calls;
    EXPECT_FALSE(contains(calls, "REFUSE STATE") || contains(calls, "REFUSE SHUTDOWN")) << calls;
    // Pause and continue reach each module in order before the shut-down.
    size_t paused = calls.find("SMTPX STATE set=1 word=64\nPOPX STATE set=1 word=64\n");
    size_t continued = calls.find("SMTPX STATE set=1 word=128\nPOPX STATE set=1 word=128\n");
    ASSERT_NE(paused, std::string::npos) << calls;
    ASSERT_NE(continued, std::string::npos) << calls;
    // The offsets come from one log, so comparing them proves pause before continue before
    // shut-down.
    EXPECT_LT(paused, continued);
    EXPECT_LT(continued, shutdown);
    EXPECT_TRUE(contains(calls, "SMTPX SHUTDOWN 0\nPOPX SHUTDOWN 0\n")) << calls;
}

}  // namespace
