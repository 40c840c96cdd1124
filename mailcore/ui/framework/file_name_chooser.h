// The common file chooser of the mail server's dialogs.
#pragma once

enum file_chooser_mode : int {
    CHOOSE_SAVE = 0,          // a save dialog that asks before overwriting
    CHOOSE_EXISTING = 1,      // an open dialog; the file must exist
    CHOOSE_ANY = 2,           // an open dialog; any name
};

// Asks for a file, starting from the path's directory and name when it has
// a directory part, else from the directory last chosen that way. The title
// is the string title_id, or "Please select a file" / "Save to which file?"
// for 0. 1 with the chosen path in place (at most size - 1 characters), 0
// when cancelled (the path unchanged).
int choose_file_name(char* path, int size, int mode, int title_id);
