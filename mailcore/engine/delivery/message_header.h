// Reading the header of a job's message and copying the message on.
#pragma once

#include <string>

#include "mailcore/engine/queue/job_record.h"

// The value of the first header field called name (without the colon,
// ignoring case), with its continuation lines joined; "" when absent.
std::string find_job_header(job_record* job, const char* name);

// Header fields only the mail store may write: a message arriving with them
// could claim to be read, shown under another sender or carry a file.
bool is_store_only_header(const char* line);

// Reads the message from its start line by line and calls line() with each
// physical line without its line end, and whether it belongs to the header.
// Long lines come whole. Stops early when line() returns false.
template <typename LineFn>
bool for_each_message_line(job_record* job, LineFn line);
bool read_message_line(job_record* job, std::string* out);
void rewind_message(job_record* job);

template <typename LineFn>
bool for_each_message_line(job_record* job, LineFn line) {
    rewind_message(job);
    std::string text;
    bool in_header = true;
    while (read_message_line(job, &text)) {
        bool header_line = in_header;
        if (in_header && text.empty()) in_header = false;
        if (!line(text, header_line)) return false;
    }
    return true;
}
