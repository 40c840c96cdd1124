// Reading message lines of any length with a fixed buffer: the start of a
// line is kept (enough to recognise header names and boundary lines), the
// rest is copied or skipped byte by byte. CR bytes are dropped, as the
// message-file layer reads them.
#pragma once

#include <cstdio>

#include "mailcore/store/messages/msgfile.h"

struct part_line {
    int kept = 0;            // characters in the caller's buffer
    bool more = false;       // the line goes on past the buffer
    bool line_feed = false;  // the line ended with LF (known once read whole)
    bool empty() const { return kept == 0 && !more; }
};

// False at the end of the file when nothing was read.
bool read_part_line(msgfile_handle handle, char* head, int size, part_line* line);
// The rest of a line whose head was read, written through the table (null:
// as it is), without the line end.
void copy_rest_of_line(msgfile_handle handle, part_line* line, FILE* output, const unsigned char* table = nullptr);
void skip_rest_of_line(msgfile_handle handle, part_line* line);
