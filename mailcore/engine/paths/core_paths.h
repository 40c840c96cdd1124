// The core's two directories and paths made from them. The program directory
// holds the executable; the base directory is the -D switch's directory, else
// the program directory. Start-up sets both before any other thread runs.
//
// Every routine that writes a path takes the size of its output and gives
// null (out emptied) when the result does not fit: a cut path would name
// another file.
#pragma once

#include <cstddef>

void set_program_directory(const char* directory);
void set_base_directory(const char* directory);
const char* program_directory();
const char* base_directory();

// "%s%s" when the directory is empty or ends in a backslash, slash or colon,
// else "%s\%s".
char* join_path(char* out, size_t size, const char* directory, const char* name);
char* base_dir_path(char* out, size_t size, const char* name);
char* program_dir_path(char* out, size_t size, const char* name);
char* temp_dir_path(char* out, size_t size, const char* name);

// 1 file, 2 directory, 0 nothing there.
int path_kind(const char* path);

// The name as it stands (made absolute against the current directory when it
// has no directory part), else in the base, Windows and system directories,
// else along PATH; null when not found.
char* find_system_file(const char* name, char* out, size_t size);
