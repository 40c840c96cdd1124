// tolvane.exe -SW: the service that shows its frame.
#include <gtest/gtest.h>

#include "desktop_core.h"

namespace {

// Runs the program under the service control manager from creation to removal. A submission is
// queued before the start, so its delivery shows that the core works inside the service. The
// search struct carries the service's process id into the EnumWindows callback and brings the
// matching window handle back out. The stop is then judged by the service's state, its exit code
// and the absence of the run marker.
struct frame_search {
    DWORD process_id;
    HWND found;
};

BOOL CALLBACK find_frame(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<frame_search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    // The class name alone would also match the frame of another running instance, so the owning
    // process must match too.
    if (owner == search->process_id && std::string(name) == "Q32FRAME") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

TEST(FrameService, ServiceWithTheWindowShowsTheFrameAndStopsCleanlyOnAStop) {
    desktop_base base;
    base.queue_submission("SVC", "bob", "through the service");
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    // CreateServiceA refuses a name already registered; the process id keeps concurrent runs
    // apart.
    std::string name = "Tolvane32Frame" + std::to_string(GetCurrentProcessId());
    std::string command = "\"" + base.core.exe() + "\" -SW -D \"" + base.core.base.path() + "\"";
    // An interactive service must run as LocalSystem, which the null account name selects.
    SC_HANDLE service = CreateServiceA(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    auto state = [&] {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed);
        return status;
    };
    EXPECT_TRUE(StartServiceA(service, 0, nullptr));
    EXPECT_TRUE(eventually([&] { return state().dwCurrentState == SERVICE_RUNNING; }, 30000));
    // The process id is read after the wait for SERVICE_RUNNING because a service that has not
    // started has none.
    frame_search search{state().dwProcessId, nullptr};
    EXPECT_TRUE(eventually([&] {
        EnumWindows(find_frame, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, 30000)) << "the service shows its frame";
    if (search.found) {
        EXPECT_EQ(window_text(search.found), "Tolvane/32");
    }
    EXPECT_TRUE(base.wait_for_mail("bob", 1));

    SERVICE_STATUS stopped{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &stopped));
    EXPECT_TRUE(eventually([&] { return state().dwCurrentState == SERVICE_STOPPED; }, 60000));
    EXPECT_EQ(state().dwWin32ExitCode, static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(testsupport::file_exists(base.core.run_marker()));
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace
