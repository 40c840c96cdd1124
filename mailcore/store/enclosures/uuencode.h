// uuencode, as enclosures inside a message body are written and read.
#pragma once

#include <cstdio>

#include "mailcore/store/messages/msgfile.h"

// "begin 660 <name>", the encoded file in lines of 45 bytes, a line of a
// single grave accent and "end". Nothing when the file cannot be opened.
void uuencode_file_to_stream(FILE* output, const char* path);

// Skips to the first line starting with "BEGIN " (any case) and decodes up
// to a line starting with "END" or a line of count 0: 1; the end of the data
// before that: 0.
int uudecode_to_stream(msgfile_handle handle, FILE* output);
