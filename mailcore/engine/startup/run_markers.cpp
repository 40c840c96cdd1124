/*
 * Creates marker files in the program directory and deletes one of them again; write_marker does
 * the writing for both names.
 */
#include "mailcore/engine/startup/run_markers.h"

#include <windows.h>

#include <cstring>

#include "mailcore/engine/paths/core_paths.h"

namespace {

int write_marker(const char* name, const char* text) {
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, name)) return 0;
    // CREATE_ALWAYS empties a marker left by an earlier run, so the same name can be written
    // again.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD length = static_cast<DWORD>(std::strlen(text));
    DWORD written = 0;
    BOOL ok = length == 0 || (WriteFile(file, text, length, &written, nullptr) && written == length);
    CloseHandle(file);
    return ok ? 1 : 0;
}

}  // namespace

int write_run_marker() { return write_marker("Q32.RUN", ""); }

// A scheduled end returns before the delete, so Q32.RUN stays. Otherwise the result is 0 also when
// Q32.RUN is already gone.
int end_run_marker(bool scheduled) {
    if (scheduled) return write_marker("q32-ssu.run", "Scheduled shutdown");
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, "Q32.RUN")) return 0;
    return DeleteFileA(path) ? 1 : 0;
}
