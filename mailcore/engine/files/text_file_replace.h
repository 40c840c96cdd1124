// Rewriting a small text file of the core (password files, the user list,
// the delivered-message ids) whole, through file_replacement: the old file
// stays as it was unless the new one was written completely.
#pragma once

#include <string>
#include <vector>

// Each line is written followed by a line end. 1 done, 0 failed.
int replace_text_file(const char* path, const std::vector<std::string>& lines);
