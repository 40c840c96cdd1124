// The frame's menu commands, one table from command id to the unit that
// carries it out. A command whose window or dialog is not part of the
// program yet has an entry without a handler: its menu item is grayed, and
// the command, should it arrive anyway (a key, a posted message), is refused
// with a beep and a system message, never silently dropped.
#pragma once

#include <windows.h>

typedef void (*frame_command_handler)(HWND frame, UINT command);

struct frame_command_entry {
    UINT id;
    frame_command_handler handler;  // null: not available yet
    const char* what;               // what it opens, for the refusal
};

// The entry of id, or null when the table has none.
const frame_command_entry* find_frame_command(UINT id);
// Grays every item of menu whose entry has no handler.
void gray_unavailable_commands(HMENU menu);
// Runs id's handler; false when the table has no entry (the caller passes
// the command on to the active child).
bool run_frame_command(HWND frame, UINT id);
