// The console lock: while it is on, every frame command but the statistics
// and the system messages, closing the frame and a click into a window ask
// for the lock password first. The password itself is never kept: the lock
// holds a salted hash of it (console_lock.h), and the dialog's buffers are
// wiped once the text is hashed.
#pragma once

#include <windows.h>

#include "mailcore/engine/startup/console_lock.h"

bool console_locked();
// Locks with a hash record (the start-up file's or one just made).
void lock_console(const console_password_hash& record);

// "PWD" in check mode: true when the text entered matches (the console is
// then unlocked); Cancel or a wrong text beeps and gives false.
bool ask_to_unlock_console(HWND owner);

// Frame command 221: "PWD" in set mode. OK with two equal texts locks the
// console with the text (and, when "Save as startup console password" is
// ticked, writes Q32PASS.DAT); Cancel beeps.
void lock_console_command(HWND frame, UINT command);
