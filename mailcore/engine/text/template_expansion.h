// "~" expansion of command templates (filtering-rule and policy commands)
// and of the mailbox directory template (NEWMAIL_PATH):
//   ~%NAME%  environment variable NAME      ~A  the base directory
//   ~8, ~U   first 8 characters of the user  ~N  the user name
//   ~D       four random hex digits          ~~  one "~"
//   ~0..~9   kept as they are
// Any other character after "~" is dropped with it; a final "~" ends the
// expansion; a missing closing "%" makes the rest the variable's name.
#pragma once

#include <cstddef>

// Command templates add: ~F the file path, ~X its file-name part, ~Y the
// current date (as in the "Date:" line) in double quotes.
// The length of the expansion, or -1 (out emptied) when it does not fit in
// size bytes: a command cut short could do something else than the one meant.
int expand_command_template(char* out, size_t size, const char* command_template, const char* file_path,
                            const char* user_name);

// Mailbox templates add: ~C, ~T, ~F the three texts, ~X the file-name part of
// text C, ~B the number in upper-case hex, ~Y the date without quotes; a
// variable name keeps at most 31 characters. Result as above.
int expand_mailbox_template(char* out, size_t size, const char* mailbox_template, const char* text_c,
                            const char* text_t, const char* text_f, const char* user_name, unsigned long number);
