/*
 * Brings up the window and everything around the engine's own start. The event registry,
 * statistics and random seed come first, then the window, core_start, the protocol modules, the
 * registry record and the console lock. The steps share state.main_window: it receives the frame's
 * messages, and a failure after its creation destroys it through fail. A windowless program gets a
 * hidden window instead of the frame, a windowless service none.
 */
#include <windows.h>

#include <cstdio>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/events/event_registry.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/engine/startup/console_lock.h"
#include "mailcore/engine/startup/core_desktop.h"
#include "mailcore/engine/startup/core_main.h"
#include "mailcore/engine/startup/core_start.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/startup/registry_record.h"
#include "mailcore/engine/startup/startup_report.h"
#include "mailcore/engine/startup/windowless_window.h"
#include "mailcore/engine/statistics/statistics_store.h"

namespace {

// The state is cleared before the window is destroyed, because DestroyWindow sends messages while
// it works and request_scheduled_shutdown may run on another thread; neither should find a dying
// window. It must run on the thread that made the window, as DestroyWindow requires.
void forget_window() {
    core_run_state& state = core_state();
    HWND window = state.main_window;
    state.main_window = nullptr;
    if (window) DestroyWindow(window);
}

int fail() {
    forget_window();
    return 0;
}

// The frame and its windows: classes, the stored positions, the frame.
bool create_frame(const core_desktop* desktop) {
    core_run_state& state = core_state();
    if (!desktop || !desktop->register_classes || !desktop->create_frame) {
        report_failure("This program has no administration window. Start it windowless "
                       "(tolvane.exe -W) or as a windowless service (-S).");
        return false;
    }
    if (!desktop->register_classes(state.instance)) {
        report_failure("the window classes of the administration window could not be registered");
        return false;
    }
    // Read before the frame is made, which needs the answer. The entry is optional; without it the
    // frame starts unmaximised.
    bool maximised = desktop->load_window_positions && desktop->load_window_positions();
    // A shortcut set to run minimised arrives in show_command and has the same effect as -M.
    bool minimised = state.minimised || state.show_command == SW_SHOWMINIMIZED ||
                     state.show_command == SW_SHOWMINNOACTIVE;
    state.main_window = desktop->create_frame(state.instance, maximised, minimised, state.show_command);
    if (!state.main_window) {
        report_failure("the frame window could not be created (error %lu)", GetLastError());
        return false;
    }
    return true;
}

}  // namespace

int start_core_ui(bool windowless) {
    core_run_state& state = core_state();
    const core_desktop* desktop = current_core_desktop();

    event_registry_init();
    stats_init();
    seed_random_from_clock();

    if (!windowless) {
        if (!create_frame(desktop)) return fail();
    } else if (state.service_mode == SERVICE_MODE_NONE) {
        // A windowless service has no message loop: the service manager's
        // stop ends it. A windowless program keeps a hidden window to be
        // asked to stop.
        state.main_window = create_windowless_window(state.instance);
        if (!state.main_window) {
            report_failure("unable to create the core's hidden window (error %lu)", GetLastError());
            return 0;
        }
    }

    // Needs the window in place first: core_start starts the core threads, and a scheduled
    // shut-down is posted to main_window when there is one.
    if (!core_start()) return fail();

    int modules = load_protocol_modules();
    if (modules) report_progress("%d protocol module(s) loaded", modules);
    // Sent, not posted: the frame has finished handling it before the start goes on.
    if (!windowless) SendMessageA(state.main_window, FRAME_STARTED, 0, 0);

    // A failure here is only reported; the core runs without a complete record.
    if (!write_registry_record(state.command_tail, current_queue_settings().directory)) {
        report_progress("warning: the registry record under HKCU/HKCR\\Software\\Tolvane32 "
                        "could not be written completely");
    } else {
        report_progress("registry record written under HKCU and HKCR\\Software\\Tolvane32");
    }

    // Read in every mode, so a damaged file stops a windowless start too, although only a frame is
    // given the record. Modules and core threads are already up by now; fail removes just the
    // window, and core_shutdown ends the rest.
    if (!load_console_lock()) {
        report_failure("Q32PASS.DAT is incomplete or holds no password hash (it needs the time and a "
                       "\"pbkdf2-sha256$\" line); set the start-up console password again or remove the file");
        return fail();
    }
    if (!windowless) {
        if (const console_password_hash* lock = startup_console_lock()) {
            // The record is static, so the pointer stays valid after the message has been handled.
            SendMessageA(state.main_window, FRAME_CONSOLE_PASSWORD, 0, reinterpret_cast<LPARAM>(lock));
        }
        const core_config& config = current_core_config();
        char title[128];
        // An empty name falls back to the plain title. The prefix takes 13 characters, so a name
        // longer than 114 is cut to fit.
        if (config.host_in_title && config.myname && config.myname[0]) {
            std::snprintf(title, sizeof title, "Tolvane/32 - %s", config.myname);
        } else {
            std::snprintf(title, sizeof title, "Tolvane/32");
        }
        SetWindowTextA(state.main_window, title);
    }
    return 1;
}
