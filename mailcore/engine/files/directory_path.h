// Creating a directory with all its missing parents.
#pragma once

// Creates every level of the path in turn (every component, the last one
// included, is a directory); levels that exist already are left alone. The
// prefix is not created: "\\server\share\", "X:\", "X:" or a leading "\".
// 1 when every level is a directory afterwards; 0 when a level could not be
// made one (a file in the way, no right to create it), for a UNC path that
// names only a server, or a path too long to handle.
int create_directory_path(const char* path);
