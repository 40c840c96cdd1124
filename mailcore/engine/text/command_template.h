// "~" expansion of command templates (filtering-rule and policy commands):
//   ~%NAME%  environment variable NAME      ~A  the base directory
//   ~8, ~U   first 8 characters of the user  ~N  the user name
//   ~F       the file path                   ~X  its file-name part
//   ~D       four random hex digits          ~Y  the current date, quoted
//   ~~       one "~"                         ~0..~9 kept as they are
// Any other character after "~" is dropped with it; a final "~" ends the
// expansion.
#pragma once

#include <cstddef>

// The length of the expansion, or -1 (out emptied) when it does not fit in
// size bytes: a command cut short could do something else than the one meant.
int expand_command_template(char* out, size_t size, const char* command_template, const char* file_path,
                            const char* user_name);
