#include "mailcore/engine/delivery/message_header.h"

#include <algorithm>
#include <cstring>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/text/case_fold.h"

namespace {
constexpr std::string_view kStoreOnlyHeaders[] = {"X-ZFFLAGS",   "X-ZFDFROM",       "X-ZFDSUBJECT",
                                                  "X-FILE",      "X-FINFO",         "X-ENCLOSURE-INFO"};

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (upcase_char_ext(static_cast<unsigned char>(a[i])) != upcase_char_ext(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
}  // namespace

void rewind_message(job_record* job) {
    rewind_job(job, 2);
    seek_job_file(job, 0, 2);
}

bool message_reader::next(message_piece* out) {
    // One byte in front for a CR held back from the previous piece.
    char* start = buffer + 1;
    int n = read_job_data_piece(job, start, kMessagePieceSize + 1);
    if (n < 0) {
        if (!line_open && !pending_cr) return false;
        // The last line had no line end.
        out->text = pending_cr ? std::string_view("\r", 1) : std::string_view();
        out->header = in_header;
        out->starts = !line_open;
        out->ends = true;
        line_open = pending_cr = false;
        return true;
    }
    if (pending_cr) {
        *--start = '\r';
        ++n;
        pending_cr = false;
    }
    bool ended = n > 0 && start[n - 1] == '\n';
    int length = n;
    if (ended) {
        --length;
        if (length > 0 && start[length - 1] == '\r') --length;
    } else if (length > 0 && start[length - 1] == '\r') {
        // Perhaps the first half of CR LF: decided with the next piece.
        --length;
        pending_cr = true;
    }
    out->text = std::string_view(start, static_cast<size_t>(length));
    out->starts = !line_open;
    out->ends = ended;
    // The empty line that ends the header still counts as part of it.
    out->header = in_header;
    if (in_header && out->starts && ended && length == 0) in_header = false;
    line_open = !ended;
    return true;
}

bool header_field_is(std::string_view line, std::string_view name) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.empty() || line[0] == ' ' || line[0] == '\t') return false;
    std::string_view field = line.substr(0, colon);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    return same_nocase(field, name);
}

bool is_store_only_header(std::string_view line) {
    for (std::string_view name : kStoreOnlyHeaders)
        if (header_field_is(line, name)) return true;
    return false;
}

std::string find_job_header(job_record* job, const char* name) {
    std::string value;
    bool collecting = false;
    auto add = [&value](std::string_view text) {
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
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            add(" ");
            add(rest);
            return true;
        }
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
