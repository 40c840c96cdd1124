/*
 * Runs text through a per-character state machine into an FNV-1a hash and a length, so the chunk
 * sizes passed to add don't affect the result. Characters at a line start are held until they
 * complete or rule out a pattern. Digests compare reliably only after finish, which flushes held
 * characters and ends the last line.
 */
#include "mailcore/store/folders/message_digest.h"

#include <cstring>

namespace {

constexpr char kSeparator[] = "From ";
constexpr char kQuoted[] = ">From ";

bool begins(const char* pattern, const char* held, size_t count) {
    return count <= strlen(pattern) && memcmp(pattern, held, count) == 0;
}

}  // namespace

void message_digest::count(char c) {
    hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    ++length_;
    last_ = c;
}

void message_digest::take(char c) {
    if (c == '\r') return;
    switch (state_) {
    case at::in_line:
        count(c);
        if (c == '\n') state_ = at::line_start;
        return;
    case at::skipped_line:
        if (c == '\n') state_ = at::line_start;
        return;
    case at::message_start:
    case at::line_start: break;
    }
    held_[held_count_++] = c;
    if (state_ == at::message_start && held_count_ == 5 && begins(kSeparator, held_, 5)) {
        held_count_ = 0;
        state_ = at::skipped_line;
        return;
    }
    // A line ">From here" counts as "From here", the same as its unquoted form.
    if (held_count_ == 6 && begins(kQuoted, held_, 6)) {
        for (int i = 1; i < 6; ++i) count(held_[i]);
        held_count_ = 0;
        state_ = at::in_line;
        return;
    }
    if (begins(kQuoted, held_, held_count_) || (state_ == at::message_start && begins(kSeparator, held_, held_count_)))
        return;
    uint8_t held = held_count_;
    held_count_ = 0;
    state_ = at::in_line;
    // With the state now in_line, the replay counts these characters instead of holding them
    // again; a held line feed can only be the last one.
    for (uint8_t i = 0; i < held; ++i) take(held_[i]);
}

void message_digest::add(const char* data, size_t count) {
    for (size_t i = 0; i < count; ++i) take(data[i]);
}

void message_digest::finish() {
    uint8_t held = held_count_;
    held_count_ = 0;
    // Text that stops at ">Fr" leaves three characters held, and in_line makes them count.
    if (state_ != at::skipped_line) state_ = at::in_line;
    for (uint8_t i = 0; i < held; ++i) take(held_[i]);
    if (length_ > 0 && last_ != '\n') count('\n');
}
