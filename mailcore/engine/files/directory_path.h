// Creating a directory with all its missing parents.
#pragma once

// Creates every level of the path in turn (every component, the last one
// included, is a directory); levels that exist already are left alone, so
// the caller tests the directory afterwards when it must. The prefix is not
// created: "\\server\share\", "X:\", "X:" or a leading "\". 1, or 0 for a UNC
// path that names only a server, or a path too long to handle.
int create_directory_path(const char* path);
