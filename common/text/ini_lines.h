// Reading the core's INI-like files: "key: value" lines of TOLVANE.INI and
// "key = value" lines of DAEMON.INI and others, in [sections], with "#"
// comments. Lines are read with at most 179 characters.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr int kIniLineLength = 180;  // 179 characters and the terminator

// 1 with key and value (each at most 179 characters, trimmed; one pair of
// quotes around the value removed), 0 when the line has no separator before
// its comment.
int split_ini_line(const char* line, char* key, char* value, char separator);

// Rewinds and reads to the line after "[name]" (name compared without regard
// to case, the header's last character after trailing blanks taken as the
// closing bracket); 0 at the end of the file.
int seek_ini_section(FILE* stream, const char* name);
