// boxmend's options, from the program's arguments or from a command file,
// run strictly in order. Each parser answers 1 (go on), -1 (stop; the
// message, if any, is in the buffer) or 0 (stop with the usage text).
#pragma once

constexpr int kMessageBufferSize = 1024;

int parse_command_line(int count, char** arguments, char* message);
int parse_command_file_line(const char* line, char* message);

// Runs a command file line by line; the exit code of the run.
int run_command_file(const char* path);

// Prints the usage text (unless quiet).
void print_usage();
