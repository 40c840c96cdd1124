/*
 * Runs the core under the service manager. run_core_service hands its thread to the dispatcher,
 * which calls service_main on a thread of its own and service_control_handler for each control.
 * The two sides meet in the stop flag and in g_status, which is written under status_lock by
 * report_status. service_main starts the core, waits for the stop flag or for the frame to close,
 * shuts down and leaves the exit code in g_result, which run_core_service returns once the
 * dispatcher is done.
 */
#include "mailcore/engine/startup/service_mode.h"

#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/startup/core_exit_codes.h"
#include "mailcore/engine/startup/core_main.h"
#include "mailcore/engine/startup/core_start.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/startup/startup_report.h"

const char CORE_SERVICE_NAME[] = "Tolvane32";

namespace {

constexpr DWORD START_WAIT_HINT_MS = 30000;
constexpr DWORD STOP_WAIT_HINT_MS = 30000;

SERVICE_STATUS_HANDLE g_handle;
SERVICE_STATUS g_status;
// The lock is initialised on the first call, by whichever thread reports first; static
// initialisation runs once even when two threads arrive together.
CRITICAL_SECTION* status_lock() {
    static CRITICAL_SECTION lock;
    static const bool ready = (InitializeCriticalSection(&lock), true);
    (void)ready;
    return &lock;
}
// Keeps this value when the control handler cannot be registered, since service_main then returns
// without setting it.
int g_result = CORE_EXIT_SERVICE_FAILED;

// The handler and the service thread both report; one lock keeps each
// report whole and the checkpoints in order.
void report_status(DWORD state, DWORD service_exit_code = 0, DWORD wait_hint = 0) {
    EnterCriticalSection(status_lock());
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
    g_status.dwCurrentState = state;
    bool settled = state == SERVICE_RUNNING || state == SERVICE_PAUSED;
    // No controls are accepted while starting or stopping, so a stop cannot arrive in the middle
    // of start_core_ui.
    g_status.dwControlsAccepted = settled ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE : 0;
    g_status.dwWin32ExitCode = service_exit_code ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    g_status.dwServiceSpecificExitCode = service_exit_code;
    g_status.dwWaitHint = wait_hint;
    bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    // Counts up only while pending: the first START_PENDING reports 1, RUNNING 0, STOP_PENDING 1
    // and a repeated STOP_PENDING 2.
    g_status.dwCheckPoint = pending ? g_status.dwCheckPoint + 1 : 0;
    SetServiceStatus(g_handle, &g_status);
    LeaveCriticalSection(status_lock());
}

DWORD current_state() {
    EnterCriticalSection(status_lock());
    DWORD state = g_status.dwCurrentState;
    LeaveCriticalSection(status_lock());
    return state;
}

// Service mode 2: the frame's messages are pumped on the service thread
// until the frame closes or a stop arrives.
void run_with_frame() {
    for (;;) {
        // PostQuitMessage reaches only the calling thread's queue, so the stop flag is turned into
        // WM_QUIT here and not in the control handler. PeekMessageA does not wait, which lets the
        // loop look at the flag again even when no message comes.
        if (stop_requested()) PostQuitMessage(0);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            pump_message(&message);
        }
        Sleep(10);
    }
}

}  // namespace

void WINAPI service_control_handler(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        // Reported before the flag is set: the other way round, the service thread could already
        // have reported stopped when this stop-pending went out.
        report_status(SERVICE_STOP_PENDING, 0, STOP_WAIT_HINT_MS);
        set_stop_flag();
        break;
    case SERVICE_CONTROL_PAUSE:
        // The modules get state bit 64 and the core thread stops polling:
        // submissions stay where they are and no job is routed until the
        // service continues.
        send_module_state("*", 1, 0x40, 0);
        report_status(SERVICE_PAUSED);
        break;
    case SERVICE_CONTROL_CONTINUE:
        send_module_state("*", 1, 0x80, 0);
        report_status(SERVICE_RUNNING);
        break;
    default:
        report_status(current_state());
        break;
    }
}

void WINAPI service_main(DWORD, LPSTR*) {
    g_handle = RegisterServiceCtrlHandlerA(CORE_SERVICE_NAME, service_control_handler);
    if (!g_handle) {
        report_failure("unable to register the service control handler (error %lu)", GetLastError());
        return;
    }
    report_status(SERVICE_START_PENDING, 0, START_WAIT_HINT_MS);
    // A service starts in the system directory, so relative paths would otherwise resolve there.
    SetCurrentDirectoryA(base_directory());

    core_run_state& state = core_state();
    if (!start_core_ui(state.service_mode == SERVICE_MODE_WINDOWLESS)) {
        core_shutdown();
        g_result = CORE_EXIT_START_FAILED;
        report_status(SERVICE_STOPPED, CORE_EXIT_START_FAILED);
        return;
    }
    report_status(SERVICE_RUNNING);
    report_progress("running as the service %s", CORE_SERVICE_NAME);

    if (state.service_mode == SERVICE_MODE_WITH_FRAME) {
        run_with_frame();
    } else {
        while (!stop_requested()) Sleep(100);
    }
    // When the frame closes by itself no control has come, and stop-pending has not been reported
    // yet.
    if (current_state() != SERVICE_STOP_PENDING) report_status(SERVICE_STOP_PENDING, 0, STOP_WAIT_HINT_MS);
    set_core_exit_flag();
    core_shutdown();
    // Set before the stopped report, because that report lets the dispatcher return and
    // run_core_service read g_result.
    g_result = CORE_EXIT_OK;
    report_status(SERVICE_STOPPED);
}

int run_core_service() {
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(CORE_SERVICE_NAME), service_main},
                                    {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) {
        report_failure("-S and -SW are for the service manager: the service control dispatcher "
                       "could not start (error %lu)", GetLastError());
        return CORE_EXIT_SERVICE_FAILED;
    }
    return g_result;
}
