/*
 * Cuts a job's message into pieces of lines and looks up header fields in them.
 * message_reader::next takes blocks from its source and feeds their bytes to the line-end rule,
 * keeping the buffer position, header state and open line between calls. find_job_header walks
 * these pieces through for_each_message_piece, so it moves the job's read position. The name tests
 * expect the first piece of a line.
 */
#include "mailcore/engine/delivery/message_header.h"

#include <algorithm>
#include <cstring>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "common/text/case_fold.h"

namespace {
constexpr std::string_view kStoreOnlyHeaders[] = {"X-ZFFLAGS",   "X-ZFDFROM",       "X-ZFDSUBJECT",
                                                  "X-FILE",      "X-FINFO",         "X-ENCLOSURE-INFO"};

int read_job_source(void* job, char* buffer, int size) {
    return read_job_data_piece(static_cast<job_record*>(job), buffer, size);
}

// The field name of a header line: the text before its colon (the whole
// line without one), trailing blanks and tabs removed.
std::string_view field_name(std::string_view line) {
    std::string_view field = line.substr(0, line.find(':'));
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    return field;
}

bool same_name(std::string_view a, std::string_view b) {
    return same_field_name(a.data(), a.size(), b.data(), b.size());
}
}  // namespace

void rewind_message(job_record* job) {
    rewind_job(job, 2);
    seek_job_file(job, 0, 2);
}

// Does not rewind: to read the whole message, call rewind_message first, as for_each_message_piece
// does.
message_reader::message_reader(job_record* job) : source(read_job_source), context(job) {}

bool message_reader::next(message_piece* out) {
    for (;;) {
        if (position >= length) {
            int n = source(context, buffer, static_cast<int>(sizeof buffer));
            // With a line still open, the end of the data first yields an empty closing piece, so
            // a copier adds the missing line end; the call after that returns false.
            if (n <= 0) {
                if (!line_open) return false;
                // The last line had no line end.
                out->text = std::string_view();
                out->header = in_header;
                out->starts = false;
                out->ends = true;
                line_open = false;
                return true;
            }
            length = n;
            position = 0;
        }
        int start = position;
        for (int i = position; i < length; i++) {
            // The rule is a member because a CR LF pair may be split over two reads: the CR ends
            // the line, and the LF opening the next block must be skipped, not taken as an empty
            // line.
            line_end_rule::kind kind = rule.take(static_cast<unsigned char>(buffer[i]));
            if (kind == line_end_rule::LINE_NONE) {
                start = i + 1;  // only ever straight after a line end
            } else if (kind == line_end_rule::LINE_END) {
                position = i + 1;
                out->text = std::string_view(buffer + start, static_cast<size_t>(i - start));
                out->starts = !line_open;
                out->ends = true;
                // The empty line that ends the header still counts as part of it.
                out->header = in_header;
                // The starts test matters when a line's text fills one read and its end comes in
                // the next: that empty piece closes a long line and must not end the header.
                if (in_header && out->starts && out->text.empty()) in_header = false;
                line_open = false;
                return true;
            }
        }
        position = length;
        // Nothing is left over when the block ended with a line end, so the loop reads on instead
        // of handing out an empty piece.
        if (length > start) {
            out->text = std::string_view(buffer + start, static_cast<size_t>(length - start));
            out->starts = !line_open;
            out->ends = false;
            out->header = in_header;
            line_open = true;
            return true;
        }
    }
}

bool header_field_is(std::string_view line, std::string_view name) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.empty() || line[0] == ' ' || line[0] == '\t') return false;
    return same_name(field_name(line), name);
}

bool is_store_only_header(std::string_view line) {
    // A continuation line is never matched by itself; copy_for_store drops it along with the field
    // it continues.
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return false;
    std::string_view field = field_name(line);
    for (std::string_view name : kStoreOnlyHeaders)
        if (same_name(field, name)) return true;
    return false;
}

std::string find_job_header(job_record* job, const char* name) {
    std::string value;
    bool collecting = false;
    auto add = [&value](std::string_view text) {
        // The value never grows past the limit, so this subtraction cannot wrap; once full,
        // further text adds nothing.
        size_t room = static_cast<size_t>(kMessagePieceSize) - value.size();
        value.append(text.substr(0, room));
    };
    for_each_message_piece(job, [&](const message_piece& piece) {
        if (!piece.header || (piece.starts && piece.ends && piece.text.empty())) return false;
        if (!piece.starts) {
            if (collecting) add(piece.text);
            return true;
        }
        bool continuation = !piece.text.empty() && (piece.text[0] == ' ' || piece.text[0] == '\t');
        if (collecting && continuation) {
            std::string_view rest = piece.text;
            // On an all-blank line the search gives npos, and min turns that into removing the
            // whole text.
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            add(" ");
            add(rest);
            return true;
        }
        // The next field ends the value, so a later field of the same name is ignored. "Subject:
        // Hello" followed by a tab and "world" gives "Hello world".
        if (collecting) return false;
        if (header_field_is(piece.text, name)) {
            collecting = true;
            std::string_view rest = piece.text.substr(piece.text.find(':') + 1);
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            add(rest);
        }
        return true;
    });
    return value;
}
