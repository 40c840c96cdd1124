/*
 * Takes the process from its entry point to its exit code. It stores the start parameters, finds
 * the program directory, applies the switches, claims the directory, opens the resource file and
 * then runs as a service, windowless or with the frame. The order matters: the switches decide the
 * mode and whether boxes may be shown, and the directory is claimed before the run marker is
 * written, so a refused second start leaves the running core's marker alone. The windowless and
 * desktop loops both hand their messages to pump_message.
 */
#include "mailcore/engine/startup/core_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/startup/command_line.h"
#include "mailcore/engine/startup/core_exit_codes.h"
#include "mailcore/engine/startup/core_start.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/startup/instance_guard.h"
#include "mailcore/engine/startup/run_markers.h"
#include "mailcore/engine/startup/service_mode.h"
#include "mailcore/engine/startup/startup_report.h"

namespace {

// The executable's directory with every '/' turned into '\'.
void find_program_directory(char* out, size_t size) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // For a path that does not fit, the call returns the buffer size; that case and a failure both
    // give an empty directory, not a truncated one.
    if (length == 0 || length >= sizeof path) path[0] = '\0';
    for (char* p = path; *p; ++p) {
        if (*p == '/') *p = '\\';
    }
    // Searched after the slashes were turned, so "C:/mail/tolvane.exe" gives "C:\mail", without a
    // trailing separator.
    char* last = std::strrchr(path, '\\');
    if (last) *last = '\0';
    std::snprintf(out, size, "%s", path);
}

void read_environment_flags() {
    char value[32];
    // When the value does not fit, the call returns the size it needs, which fails the test below,
    // and the variable counts as unset. The text is read as decimal: "129" sets bits 0x80 and
    // 0x01.
    DWORD length = GetEnvironmentVariableA("TOLVANE32", value, sizeof value);
    if (length > 0 && length < sizeof value) {
        // Kept for the network layer, which reads bits 0x01, 0x80 and 0x400.
        core_state().environment_flags = std::strtoul(value, nullptr, 10);
    }
}

// Only the pointer is kept, so the table must outlive the whole run; core_shutdown still calls
// through it.
const core_desktop* g_desktop = nullptr;

int run_windowless_program() {
    if (!start_core_ui(true)) return CORE_EXIT_START_FAILED;
    report_progress("running windowless from %s (base directory %s); stop it with "
                    "\"taskkill /pid %lu\" (no /f)", program_directory(), base_directory(),
                    GetCurrentProcessId());
    // GetMessageA returns 0 for WM_QUIT and -1 for an error; either ends the loop, and the exit
    // code is the same.
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) pump_message(&message);
    return CORE_EXIT_OK;
}

// The desktop program: the frame's message loop until the frame is closed
// (or a scheduled shut-down ends it); the quit code is the exit code.
int run_desktop_program() {
    bool started = start_core_ui(false) != 0;
    // Closed before the result is looked at, so the box goes away after a failed start as well.
    close_splash();
    if (!started) return CORE_EXIT_START_FAILED;
    MSG message;
    int got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) pump_message(&message);
    // Only WM_QUIT (got is 0) carries a quit code in wParam; after an error the message holds
    // nothing to return.
    return got == 0 ? static_cast<int>(message.wParam) : CORE_EXIT_OK;
}

}  // namespace

const core_desktop* current_core_desktop() { return g_desktop; }

void close_splash() {
    if (g_desktop && g_desktop->close_splash) g_desktop->close_splash();
}

void pump_message(MSG* message) {
    // The frame's console lock, MDI keys, accelerators and the active
    // modeless dialog take their messages first.
    if (g_desktop && g_desktop->translate_message && g_desktop->translate_message(message)) return;
    TranslateMessage(message);
    DispatchMessageA(message);
}

int core_main(HINSTANCE instance, HINSTANCE, const char* command_tail, int show_command,
              const core_desktop* desktop) {
    g_desktop = desktop;
    core_run_state& state = core_state();
    state.instance = instance;
    // Not null from here on, so later readers need no check. The text is not copied: the registry
    // record reads it after the engine has started, so the caller's string must last.
    state.command_tail = command_tail ? command_tail : "";
    state.show_command = show_command;

    if (oif_startup() != 1) {
        report_failure("the object interface could not be started");
        return CORE_EXIT_OBJECTS_FAILED;
    }
    // Modules make consoles in every mode; only a display needs the frame.
    if (desktop && desktop->register_console_type && !desktop->register_console_type()) {
        report_failure("the console object type could not be registered");
        return CORE_EXIT_OBJECTS_FAILED;
    }

    char directory[MAX_PATH];
    find_program_directory(directory, sizeof directory);
    set_program_directory(directory);
    // The default base directory; it has to be set before parse_switches, where -D may replace it.
    set_base_directory(directory);
    read_environment_flags();
    parse_switches(state.command_tail, &state);

    // Only a start that will show the frame on this desktop shows its boxes;
    // a service's or a windowless core's would appear where nobody looks.
    bool boxes = desktop && state.service_mode == SERVICE_MODE_NONE && !state.windowless;
    if (boxes && desktop->show_splash) desktop->show_splash(instance);

    HANDLE instance_semaphore;
    // Claimed by program directory, so cores installed in different directories can run side by
    // side.
    switch (take_instance_semaphore(program_directory(), &instance_semaphore)) {
    case INSTANCE_ALREADY_RUNNING:
        close_splash();
        if (boxes && desktop->show_second_start) {
            report_progress("a Tolvane/32 core is already running from %s", program_directory());
            desktop->show_second_start();
        } else {
            report_failure("a Tolvane/32 core is already running from %s", program_directory());
        }
        return CORE_EXIT_ALREADY_RUNNING;
    case INSTANCE_FAILED:
        report_failure("unable to create the single-instance semaphore (error %lu)", GetLastError());
        return CORE_EXIT_INSTANCE_FAILED;
    case INSTANCE_TAKEN:
        break;
    }

    // A refused mask costs only a warning, and the start goes on. The mask has one bit per
    // processor: 5 means processors 0 and 2.
    if (state.affinity_given && !SetProcessAffinityMask(GetCurrentProcess(), state.affinity_mask)) {
        report_progress("warning: processor affinity mask %lu not applied (error %lu)",
                        static_cast<unsigned long>(state.affinity_mask), GetLastError());
    }
    // Critical-error prompts are off in every mode, so a failing drive returns an error to the
    // caller instead of waiting for an answer; the fault box is suppressed only with -E.
    SetErrorMode(SEM_FAILCRITICALERRORS | (state.no_fault_dialog ? SEM_NOGPFAULTERRORBOX : 0));

    char resource_path[MAX_PATH];
    if (!program_dir_path(resource_path, sizeof resource_path, "TOLVANE.DAT") ||
        !open_resource_file(resource_path, 1, main_resource_file())) {
        report_failure("cannot open %s: %s", resource_path, resource_error_text(resource_last_error()));
        return CORE_EXIT_NO_RESOURCE_FILE;
    }
    // Comes after the last early return: a start that fails above writes no marker, and from here
    // on core_shutdown is reached and settles it.
    if (!write_run_marker()) {
        report_progress("warning: unable to write %s\\Q32.RUN", program_directory());
    }

    int result;
    if (state.service_mode != SERVICE_MODE_NONE) {
        result = run_core_service();
    } else if (state.windowless) {
        result = run_windowless_program();
    } else if (!desktop) {
        report_failure("This program has no administration window. Start it windowless "
                       "(tolvane.exe -W) or as a windowless service (-S).");
        result = CORE_EXIT_NO_WINDOW;
    } else {
        result = run_desktop_program();
    }
    // Also cleans up after a run that failed to start. core_shutdown does its work once, so a
    // second call does nothing.
    core_shutdown();
    return result;
}
