// The mailing-list manager: the lists of the core's list table, with their
// membership files, to add, rename, remove, copy, import into and open in
// the settings sheet. Changes reach the table (and so the mail road) at
// once; "Close" after a change rewrites the list definitions file.
#pragma once

#include <windows.h>

// Menu command "Mailing lists...": the dialog's end value; without a
// configured list definitions file a beep and 2.
INT_PTR edit_mailing_lists();

// The frame's menu command handler.
void mailing_lists_command(HWND frame, UINT command);

extern "C" INT_PTR CALLBACK mlconfig_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
