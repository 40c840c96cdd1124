// The remembered places of the frame and its windows, kept in memory from
// start to end and in WINDOWS.TOL of the base directory between runs: one
// line "name,x,y,width,height" per window. Children are placed relative to
// the frame's MDI client, the frame ("Frame") on the screen. The file is
// "locked" by making it read-only: the shut-down's save then leaves it alone.
// GUI thread only.
#pragma once

#include <windows.h>

// A rectangle as x, y, width, height.
struct window_place {
    int x;
    int y;
    int width;
    int height;
};

// Empties the list and fills it from WINDOWS.TOL; a missing file leaves it
// empty, a line with fewer than five fields is skipped.
void load_window_positions();
// Writes the list in its order, replacing the file; nothing when the file
// cannot be written (for instance while it is read-only). 1 written, else 0.
int save_window_positions();

// 1 with the stored place of name (case-insensitive), else 0 with all zero.
// An entry named by a path ("C:\..." or "\\...") answers the name of its file
// without extension and is renamed to it.
int get_window_position(const char* name, window_place* out);
// Replaces the entry of that name or appends one.
void set_window_position(const char* name, const window_place& place);

// Whether the frame's stored place was maximised (kept in memory only).
void set_frame_maximised(bool maximised);
bool frame_was_maximised();

// The window's rectangle relative to its parent's client area.
window_place child_window_place(HWND window);

// Frame command 499: every window stores its place, then WINDOWS.TOL is
// written and made read-only. 1.
int save_and_lock_window_positions(HWND frame, HWND mdi_client);
