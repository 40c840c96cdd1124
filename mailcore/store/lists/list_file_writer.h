// Writing the list table back into the list definitions file.
#pragma once

// Under the table lock: copies the old file to the same name with ".BAK"
// (when the path has an extension), then writes every list of the table with
// the line formats of TOLVANE.DAT (string list 3), followed by the entries
// the table could not load, as they stood. The new file replaces the old one
// only once it is complete, and is readable only by the core's account and
// the administrators. 1 written, 0 failed (the old file then stays as it was).
int write_list_file(const char* path);
