// The password dialogs of a list ("PWDSBC", "PWDSUB", "PWDS"): one password
// for the list, or the name of a file of passwords.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs the dialog on the pair; OK stores the text (at most size - 1
// characters) and the flag. The dialog's end value.
long run_list_password_dialog(const char* dialog_name, char* text, size_t size, uint8_t* is_file);
