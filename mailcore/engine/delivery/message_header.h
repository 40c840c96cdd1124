// Reading the header of a job's message and copying the message on.
//
// Message text is handled by length, never as C strings: a NUL byte in a
// line is carried like any other byte. A physical line comes in pieces of at
// most kMessagePieceSize bytes, so no line is held whole in memory however
// long it is.
#pragma once

#include <string>
#include <string_view>

#include "mailcore/engine/queue/job_record.h"

constexpr int kMessagePieceSize = 8191;

struct message_piece {
    std::string_view text;  // without the line end
    bool header;            // the line belongs to the header
    bool starts;            // the first piece of its line
    bool ends;              // the line ends after this piece
};

// The value of the first header field called name (without the colon,
// ignoring case), with its continuation lines joined; "" when absent. At
// most kMessagePieceSize characters.
std::string find_job_header(job_record* job, const char* name);

// Header fields only the mail store may write: a message arriving with them
// could claim to be read, shown under another sender or carry a file. A
// field counts in every spelling the store's header reader accepts: any
// case, blanks before the colon.
bool is_store_only_header(std::string_view line);

// The field name of a header line (the text before its colon, trailing
// blanks removed) equals name, ignoring case.
bool header_field_is(std::string_view line, std::string_view name);

// Reads the message from its start and calls piece() with each piece of
// each line. Stops early when piece() returns false (the result is then
// false).
template <typename PieceFn>
bool for_each_message_piece(job_record* job, PieceFn piece);
void rewind_message(job_record* job);

// Reads the next piece (see above); false at the end of the message.
struct message_reader {
    job_record* job;
    bool in_header = true;
    bool line_open = false;  // a line whose end has not come yet
    bool pending_cr = false;
    char buffer[kMessagePieceSize + 2];
    explicit message_reader(job_record* j) : job(j) {}
    bool next(message_piece* out);
};

template <typename PieceFn>
bool for_each_message_piece(job_record* job, PieceFn piece) {
    rewind_message(job);
    message_reader reader(job);
    message_piece next;
    while (reader.next(&next)) {
        if (!piece(next)) return false;
    }
    return true;
}
