// Reading the header of a job's message and copying the message on.
//
// Message text is handled by length, never as C strings: a NUL byte in a
// line is carried like any other byte. A physical line comes in pieces of at
// most kMessagePieceSize bytes, so no line is held whole in memory however
// long it is. Lines end where the system's one line-end rule says
// (common/line_ends.h): at LF, CR LF or a CR alone, the same places the
// mail store's reader cuts them.
#pragma once

#include <string>
#include <string_view>

#include "common/line_ends.h"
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
// case, blanks before the colon, and the colon on a continuation line
// (the reader unfolds "X-ZFDFrom" CR LF " : x" into one field), so a first
// line that is a store-only name and nothing else counts too.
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

// Where a reader takes its bytes: at most size-1 bytes of the text, ending
// after an LF when one comes; the count, or -1 at the end.
using message_source = int (*)(void* context, char* buffer, int size);

// Reads the next piece (see above); false at the end of the message.
struct message_reader {
    message_source source;
    void* context;
    bool in_header = true;
    bool line_open = false;  // a line whose end has not come yet
    line_end_rule rule;
    int length = 0, position = 0;  // of the bytes in buffer
    char buffer[kMessagePieceSize + 1];
    // The job's message data from its current position.
    explicit message_reader(job_record* job);
    message_reader(message_source s, void* c) : source(s), context(c) {}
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
