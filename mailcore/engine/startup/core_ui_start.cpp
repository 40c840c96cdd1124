#include <windows.h>

#include "mailcore/engine/events/event_registry.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/engine/startup/console_lock.h"
#include "mailcore/engine/startup/core_start.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/startup/registry_record.h"
#include "mailcore/engine/startup/startup_report.h"
#include "mailcore/engine/startup/windowless_window.h"

namespace {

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

}  // namespace

int start_core_ui(bool windowless) {
    core_run_state& state = core_state();
    if (!windowless) {
        // The frame and its consoles belong to the administration interface,
        // which this build does not contain yet.
        report_failure(
            "This build of Tolvane/32 has no administration window yet. Start it windowless "
            "(tolvane.exe -W) or as a windowless service (-S).");
        return 0;
    }

    event_registry_init();
    seed_random_from_clock();

    // A windowless service has no message loop: the service manager's stop
    // ends it. A windowless program keeps a hidden window to be asked to stop.
    if (state.service_mode == SERVICE_MODE_NONE) {
        state.main_window = create_windowless_window(state.instance);
        if (!state.main_window) {
            report_failure("unable to create the core's hidden window (error %lu)", GetLastError());
            return 0;
        }
    }

    if (!core_start()) return fail();

    int modules = load_protocol_modules();
    if (modules) report_progress("%d protocol module(s) loaded", modules);

    if (!write_registry_record(state.command_tail, current_queue_settings().directory)) {
        report_progress("warning: the registry record under HKCU/HKCR\\Software\\Tolvane32 "
                        "could not be written completely");
    } else {
        report_progress("registry record written under HKCU and HKCR\\Software\\Tolvane32");
    }

    if (!load_console_lock()) {
        report_failure("Q32PASS.DAT is incomplete (it needs a number and a password line)");
        return fail();
    }
    return 1;
}
