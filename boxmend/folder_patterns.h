// The folders a path pattern names: -CHECK, -COMPRESS and -FIXIDS take a
// master-file path with wildcards and work through the plain files it
// matches, in the order the directory returns them.
#pragma once

#include <functional>

// Calls visit with the pattern's directory joined with each matched name and
// the name itself, until visit returns false. The number of matches visited.
int for_each_folder_file(const char* pattern, const std::function<bool(const char* path, const char* name)>& visit);
