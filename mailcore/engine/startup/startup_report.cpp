/*
 * Formats each start-up line once and sends it to every place that applies. report_progress and
 * report_failure differ just in the level they pass to report, which writes to standard error and
 * the system messages and, for an urgent line in a desktop start, opens a box.
 */
#include "mailcore/engine/startup/startup_report.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/startup/core_main.h"
#include "mailcore/engine/startup/core_state.h"

namespace {

constexpr source_id STARTUP_SOURCE = 30;

void write_standard_error(const char* text) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE) return;
    char line[1100];
    int length = std::snprintf(line, sizeof line, "tolvane: %s\r\n", text);
    if (length <= 0) return;
    // snprintf returns the length the whole line would need, so a cut line must be clamped. With
    // text of at most 1023 characters the line needs 1023 + 9 + 2 = 1034 and fits.
    if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;
    DWORD written;
    WriteFile(handle, line, static_cast<DWORD>(length), &written, nullptr);
}

void report(message_level level, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    write_standard_error(text);
    write_system_message(STARTUP_SOURCE, level, text);
    const core_run_state& state = core_state();
    // MessageBoxA waits for an answer, so it comes last and is kept from runs where nobody could
    // give one.
    if (level == MSG_URGENT && !state.windowless && state.service_mode == SERVICE_MODE_NONE) {
        // The box says why the start ends; the splash must not sit on it.
        close_splash();
        MessageBoxA(nullptr, text, "Tolvane/32", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
}

}  // namespace

void report_progress(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(MSG_NORMAL, format, args);
    va_end(args);
}

void report_failure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(MSG_URGENT, format, args);
    va_end(args);
}
