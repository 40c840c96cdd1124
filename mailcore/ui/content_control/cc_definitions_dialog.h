// The "Content control" dialog: the list of content-control definitions in
// the order they are applied, with buttons that add, edit, delete, reorder,
// enable and disable them.
#pragma once

#include <windows.h>

#include "mailcore/store/content_control/cc_definition.h"

// Runs "SPAMX" on the process's definitions; after "Done" with a change the
// definitions are saved. 1 when it ended with "Done".
int cc_definitions_dialog();

// Asks which of the definition's files go with it ("SPAMDEL") and deletes
// them and its .PNC file. 1 after OK, 0 when cancelled (nothing deleted).
int delete_cc_definition_files(HWND owner, const cc_definition* definition);

// A file name of a definition: a bare name is taken in the base directory.
void cc_file_path(char* out, size_t size, const char* name);

// The frame's menu command.
void content_control_command(HWND frame, UINT command);

extern "C" INT_PTR CALLBACK sd_settings_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
