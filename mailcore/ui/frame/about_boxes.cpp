/*
 * Shows the About box and, from its information button, a second modal dialog with a report on the
 * program and its surroundings. The report is built by matching lines of a string resource with
 * values taken from the system, the configuration, the program's paths and the environment. The
 * order of the format lines in that resource must therefore agree with the order of the cases in
 * the code. Unless the directory is standalone, text from the directory module follows, and the
 * whole is copied into the caller's buffer.
 */
#include "mailcore/ui/frame/about_boxes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/window/font_item.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/frame/frame_resources.h"

const char TOLVANE_VERSION_TEXT[] = "Tolvane/32, v1.0, Dec 16 2026";

namespace {

constexpr int INFO_STRING_LIST = 12;

// One format of the list filled with its values, or the plain line; CR LF.
void append_line(std::string& text, const char* format, ...) {
    // A longer line is cut at 1023 characters. The values passed must agree with the format in
    // type and number.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
    text += "\r\n";
}

std::string environment(const char* name) {
    char value[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // GetEnvironmentVariableA returns 0 for a missing variable and the size it needs when the
    // buffer is too small; both give an empty string.
    return length && length < sizeof value ? value : "";
}

INT_PTR CALLBACK info_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        center_window(dialog);
        static char text[16384];
        information_text(text, sizeof text);
        SetDlgItemTextA(dialog, IDC_INFO_TEXT, text);
        SendDlgItemMessageA(dialog, IDC_INFO_TEXT, EM_SETSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK about_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        center_window(dialog);
        SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, TOLVANE_VERSION_TEXT);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_ABOUT_INFORMATION:
            DialogBoxParamA(GetModuleHandleA(nullptr), "INFO", dialog, info_proc, 0);
            return TRUE;
        case IDC_ABOUT_OK:
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, IDOK);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

int information_text(char* out, int size) {
    std::string text;
    resource_string_list* list = load_resource_string_list(INFO_STRING_LIST, nullptr);
    OSVERSIONINFOA version{};
    // GetVersionExA refuses a structure whose size is not set; the zeroed fields would then show
    // as version 0 and 0.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    const core_config& config = current_core_config();
    if (list) {
        int format = 0;
        for (int i = 0; i < list->count; ++i) {
            const char* entry = list->strings[i];
            // Lines without a percent sign are copied as they are and do not count towards the
            // formats.
            if (!std::strchr(entry, '%')) {
                append_line(text, "%s", entry);
                continue;
            }
            // Values go by order, not by content: the third format gets two ints, the others one
            // string each. Reordering the resource would put values in the wrong lines, and
            // formats after the eighth are dropped.
            switch (format++) {
            case 0: append_line(text, entry, TOLVANE_VERSION_TEXT); break;
            case 1: append_line(text, entry, directory_standalone() ? "Standalone" : "Network"); break;
            case 2:
                append_line(text, entry, static_cast<int>(version.dwMajorVersion),
                            static_cast<int>(version.dwMinorVersion));
                break;
            case 3: append_line(text, entry, program_directory()); break;
            case 4: append_line(text, entry, base_directory()); break;
            case 5: append_line(text, entry, config.newmail_path ? config.newmail_path : ""); break;
            case 6: append_line(text, entry, environment("TMP").c_str()); break;
            case 7: append_line(text, entry, environment("TEMP").c_str()); break;
            default: break;
            }
        }
        // The lines have been copied into text by now, so the list can go.
        tracked_free(list);
    } else {
        append_line(text, "%s", TOLVANE_VERSION_TEXT);
    }
    char module_text[8192] = "";
    if (!directory_standalone() && directory_module_info(module_text, sizeof module_text) > 0 && module_text[0]) {
        // Text before this ends with a line break, so one more leaves an empty line.
        text += "\r\n";
        text += module_text;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
    // This is the full length, not what was copied: 250 characters for a buffer of 100 store 99
    // and return 250.
    return static_cast<int>(text.size());
}

void about_command(HWND frame, UINT) { DialogBoxParamA(GetModuleHandleA(nullptr), "ABOUT", frame, about_proc, 0); }
