/*
 * Keeps two process-wide directory strings and builds paths through one bounded join, which the
 * base, program and temporary directory variants share. The accessors hand out the static buffers
 * themselves, so a later set changes the text behind a pointer obtained earlier. Until a directory
 * is set it is empty, and a join then gives the bare name.
 */
#include "mailcore/engine/paths/core_paths.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/scan/dir_scan.h"

namespace {
char g_program_dir[MAX_PATH];
char g_base_dir[MAX_PATH];

void copy_directory(char* target, const char* directory) {
    snprintf(target, MAX_PATH, "%s", directory ? directory : "");
}

bool ends_in_separator(const char* text) {
    size_t length = strlen(text);
    return length == 0 || strchr("\\/:", text[length - 1]) != nullptr;
}
}  // namespace

void set_program_directory(const char* directory) { copy_directory(g_program_dir, directory); }
void set_base_directory(const char* directory) { copy_directory(g_base_dir, directory); }
const char* program_directory() { return g_program_dir; }
const char* base_directory() { return g_base_dir; }

char* join_path(char* out, size_t size, const char* directory, const char* name) {
    if (!out || size == 0) return nullptr;
    const char* format = ends_in_separator(directory) ? "%s%s" : "%s\\%s";
    int written = snprintf(out, size, format, directory, name);
    // snprintf returns the full length without the terminator, so a result equal to size is
    // already cut: with size 8, "C:\mail" (7 characters) fits and "C:\mails" (8) gives null.
    if (written < 0 || static_cast<size_t>(written) >= size) {
        out[0] = '\0';
        return nullptr;
    }
    return out;
}

char* base_dir_path(char* out, size_t size, const char* name) {
    return join_path(out, size, g_base_dir, name);
}

char* program_dir_path(char* out, size_t size, const char* name) {
    return join_path(out, size, g_program_dir, name);
}

char* temp_dir_path(char* out, size_t size, const char* name) {
    char directory[MAX_PATH];
    get_temp_directory(directory, sizeof directory);
    return join_path(out, size, directory, name);
}

int path_kind(const char* path) { return path_kind_raw(path); }

char* find_system_file(const char* name, char* out, size_t size) {
    if (!name || !out || size == 0) return nullptr;
    if (path_kind(name) == 1) {
        // A name with a directory part is copied unchanged, so "sub\a.txt" stays relative.
        if (strpbrk(name, "\\/:")) {
            if (strlen(name) >= size) return nullptr;
            return strcpy(out, name);
        }
        char current[MAX_PATH];
        if (!GetCurrentDirectoryA(sizeof current, current)) return nullptr;
        return join_path(out, size, current, name);
    }
    char directory[MAX_PATH];
    char candidate[MAX_PATH];
    const char* places[3] = {g_base_dir, nullptr, nullptr};
    char windows_dir[MAX_PATH], system_dir[MAX_PATH];
    if (GetWindowsDirectoryA(windows_dir, sizeof windows_dir)) places[1] = windows_dir;
    if (GetSystemDirectoryA(system_dir, sizeof system_dir)) places[2] = system_dir;
    for (const char* place : places) {
        // An empty base directory would join to the bare name, which has already been tested
        // above.
        if (!place || !*place) continue;
        snprintf(directory, sizeof directory, "%s", place);
        if (join_path(candidate, sizeof candidate, directory, name) && path_kind(candidate) == 1) {
            if (strlen(candidate) >= size) return nullptr;
            return strcpy(out, candidate);
        }
    }
    char* file_part = nullptr;
    DWORD found = SearchPathA(nullptr, name, nullptr, sizeof candidate, candidate, &file_part);
    // SearchPathA returns the size it needs when the buffer is too small, so this must be ruled
    // out before candidate is read as a string.
    if (found == 0 || found >= sizeof candidate || strlen(candidate) >= size) return nullptr;
    return strcpy(out, candidate);
}
