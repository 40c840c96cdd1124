/*
 * Keeps a list of named rectangles in memory and exchanges it with a comma-separated text file.
 * Loading replaces the list, windows look up and replace entries by name while the program runs,
 * and saving writes the list out in order. Lookups are linear and the first match wins.
 * save_and_lock_window_positions ties this together: it gathers the current places, lifts the
 * read-only attribute, saves and sets the attribute again.
 */
#include "mailcore/ui/mdi/window_positions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/ui/mdi/mdi_child.h"

namespace {

// A name longer than 79 characters is cut to fit.
struct position_entry {
    char name[80];
    window_place place;
};

std::vector<position_entry> g_positions;
bool g_frame_maximised = false;

bool names_match(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// "C:\x\QS.DLL" or "\\host\share\QS.DLL" answers "QS".
bool path_names(const char* entry, const char* name) {
    // Either a drive letter with a colon or a leading double backslash makes the entry a path;
    // other entries are matched by names_match alone.
    bool is_path = (entry[0] && entry[1] == ':') || (entry[0] == '\\' && entry[1] == '\\');
    if (!is_path) return false;
    const char* file = std::strrchr(entry, '\\');
    file = file ? file + 1 : entry;
    // Only the last extension is taken off, so "A.B.DLL" answers "A.B".
    const char* dot = std::strrchr(file, '.');
    size_t length = dot ? static_cast<size_t>(dot - file) : std::strlen(file);
    // The lengths are compared first, so "QS2" does not match "QS.DLL" and the comparison stays
    // within the name.
    return std::strlen(name) == length && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, file,
                                                         static_cast<int>(length), name,
                                                         static_cast<int>(length)) == CSTR_EQUAL;
}

bool windows_tol_path(char* path, size_t size) { return base_dir_path(path, size, "WINDOWS.TOL") != nullptr; }

// Leading digits with an optional sign; what follows them is ignored.
int leading_number(const char* text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

}  // namespace

void load_window_positions() {
    g_positions.clear();
    char path[MAX_PATH];
    if (!windows_tol_path(path, sizeof path)) return;
    FILE* file = std::fopen(path, "r");
    if (!file) return;
    char line[180];
    while (std::fgets(line, sizeof line, file)) {
        // The rest of a line longer than 179 characters is no line of its own.
        bool whole = std::strchr(line, '\n') != nullptr;
        char* fields[5];
        int count = 0;
        char* rest = line;
        while (count < 5 && rest) {
            fields[count++] = rest;
            // count is already raised here, so 1 means the name, which ends only at a comma. Later
            // fields also end at the line break: "Frame,10,20,800,600" gives the name and four
            // numbers.
            char* cut = std::strpbrk(rest, count == 1 ? "," : ",\n");
            if (cut) *cut++ = '\0';
            rest = cut && *cut ? cut : nullptr;
        }
        // Reads away the remainder of an overlong line. A last line without a line break also gets
        // here and simply meets the end of the file.
        if (!whole) {
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        if (count < 5 || !fields[0][0]) continue;
        position_entry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", fields[0]);
        entry.place = {leading_number(fields[1]), leading_number(fields[2]), leading_number(fields[3]),
                       leading_number(fields[4])};
        g_positions.push_back(entry);
    }
    std::fclose(file);
}

int save_window_positions() {
    char path[MAX_PATH];
    if (!windows_tol_path(path, sizeof path)) return 0;
    FILE* file = std::fopen(path, "w");
    if (!file) return 0;
    for (const position_entry& entry : g_positions) {
        std::fprintf(file, "%s,%d,%d,%d,%d\n", entry.name, entry.place.x, entry.place.y, entry.place.width,
                     entry.place.height);
    }
    // Buffered text may only reach the disk in fclose, so a failure there counts as not written.
    return std::fclose(file) == 0 ? 1 : 0;
}

int get_window_position(const char* name, window_place* out) {
    for (position_entry& entry : g_positions) {
        if (names_match(entry.name, name) || path_names(entry.name, name)) {
            // After the rename, set_window_position, which compares plain names only, updates this
            // entry instead of appending a second one.
            std::snprintf(entry.name, sizeof entry.name, "%s", name);
            *out = entry.place;
            return 1;
        }
    }
    *out = {};
    return 0;
}

void set_window_position(const char* name, const window_place& place) {
    for (position_entry& entry : g_positions) {
        if (names_match(entry.name, name)) {
            entry.place = place;
            return;
        }
    }
    position_entry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.place = place;
    g_positions.push_back(entry);
}

void set_frame_maximised(bool maximised) { g_frame_maximised = maximised; }
bool frame_was_maximised() { return g_frame_maximised; }

window_place child_window_place(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    HWND parent = GetParent(window);
    // Converts both corners from screen to parent coordinates. A window without a parent keeps its
    // screen position.
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

int save_and_lock_window_positions(HWND frame, HWND mdi_client) {
    RECT rect{};
    GetWindowRect(frame, &rect);
    set_window_position("Frame", {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
    set_frame_maximised(IsZoomed(frame) != 0);
    for (HWND child = GetWindow(mdi_client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Module windows are stored directly and the others asked to store their own place. The
        // message is sent, not posted, so every window has handled it before the file is written.
        if (!save_module_window_place(child)) SendMessageA(child, MDICHILD_SAVE_POSITION, 0, 0);
    }
    char path[MAX_PATH];
    if (!windows_tol_path(path, sizeof path)) return 1;
    DWORD attributes = GetFileAttributesA(path);
    // Opening a read-only file for writing fails, so the lock of an earlier call has to come off
    // first. Only that bit is changed.
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    save_window_positions();
    // Read again because the save may have just created the file.
    attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path, attributes | FILE_ATTRIBUTE_READONLY);
    return 1;
}
