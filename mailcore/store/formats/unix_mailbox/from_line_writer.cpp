/*
 * Turns a message's bytes into mailbox text as they stream in. put settles a pending carriage
 * return, then put_char sends each byte either to the first-line check, while the separator is
 * undecided, or to the line-start check that quotes "From ". Both hold bytes back until they can
 * decide, so output lags behind input: begin, when used, comes before the first put, and finish
 * after the last.
 */
#include "mailcore/store/formats/unix_mailbox/from_line_writer.h"

#include <cstring>

namespace {

constexpr char kSeparator[] = "From ";
constexpr size_t kSeparatorLength = 5;
// A first line longer than this is no separator line (and is not held).
constexpr size_t kLongestSeparator = 998;

// An empty or partial start counts as a match: "Fr" passes, "Fx" does not.
bool begins_separator(const std::string& text) {
    size_t n = text.size() < kSeparatorLength ? text.size() : kSeparatorLength;
    return text.compare(0, n, kSeparator, n) == 0;
}

}  // namespace

void from_line_writer::begin(std::string separator) {
    separator_ = std::move(separator);
    separator_pending_ = true;
    first_line_.clear();
}

void from_line_writer::emit(char c, std::string& out) {
    out.push_back(c);
    last_ = c;
    empty_ = false;
}

// The pending flag is cleared and the held bytes are swapped out first, since put_char would
// otherwise send them straight back to the first-line check.
void from_line_writer::write_separator(std::string& out) {
    separator_pending_ = false;
    out += separator_;
    std::string held;
    held.swap(first_line_);
    for (char c : held) put_char(c, out);
}

void from_line_writer::put_first_line_char(char c, std::string& out) {
    // Other text would have been flushed below already, so five or more held bytes here do begin
    // "From ".
    if (c == '\n' && first_line_.size() >= kSeparatorLength) {
        // The message's own separator line.
        separator_pending_ = false;
        out += first_line_;
        out += "\r\n";
        first_line_.clear();
        return;
    }
    first_line_.push_back(c);
    if (c == '\n' || !begins_separator(first_line_) || first_line_.size() > kLongestSeparator) write_separator(out);
}

void from_line_writer::put_char(char c, std::string& out) {
    if (separator_pending_) {
        put_first_line_char(c, out);
        return;
    }
    if (c == '\n') {
        for (char held : line_start_) emit(held, out);
        line_start_.clear();
        emit('\r', out);
        emit('\n', out);
        at_line_start_ = true;
        return;
    }
    if (!at_line_start_) {
        emit(c, out);
        return;
    }
    // At most five bytes gather here: "Fro" waits, "Fra" goes out unchanged, "From " goes out as
    // ">From ".
    line_start_.push_back(c);
    if (line_start_.size() == kSeparatorLength && line_start_ == kSeparator) {
        emit('>', out);
    } else if (line_start_.compare(0, line_start_.size(), kSeparator, line_start_.size()) == 0) {
        return;  // could still become "From "
    }
    for (char held : line_start_) emit(held, out);
    line_start_.clear();
    at_line_start_ = false;
}

void from_line_writer::put(const char* data, size_t count, std::string& out) {
    for (size_t i = 0; i < count; ++i) {
        char c = data[i];
        // The flag outlives the call, so a CR LF split between two blocks is still one line end.
        if (cr_pending_) {
            cr_pending_ = false;
            // CR LF and a bare LF both become CR LF; a CR on its own is
            // message content and stays.
            if (c != '\n') put_char('\r', out);
        }
        if (c == '\r') {
            cr_pending_ = true;
            continue;
        }
        put_char(c, out);
    }
}

void from_line_writer::finish(std::string& out) {
    if (cr_pending_) {
        cr_pending_ = false;
        put_char('\r', out);
    }
    if (separator_pending_) {
        if (first_line_.size() >= kSeparatorLength) {
            // The whole message is one "From " line: its separator.
            separator_pending_ = false;
            out += first_line_;
            out += "\r\n";
            first_line_.clear();
        } else {
            write_separator(out);
        }
    }
    for (char held : line_start_) emit(held, out);
    line_start_.clear();
    // The separator line bypasses emit, so a message without text of its own gets no extra line
    // end.
    if (!empty_ && last_ != '\n') {
        emit('\r', out);
        emit('\n', out);
    }
    at_line_start_ = true;
}
