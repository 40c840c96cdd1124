// A file under another name, for a builder that names an attachment after
// its file: a copy in a new folder of its own in the temporary directory.
#pragma once

#include <string>

struct named_copy {
    std::string folder;  // empty when the copy could not be made
    std::string path;    // folder\name
};

// The copy, or one with an empty folder when it could not be made.
named_copy make_named_copy(const char* source, const char* name);
// Deletes the copy and its folder.
void remove_named_copy(const named_copy& copy);
