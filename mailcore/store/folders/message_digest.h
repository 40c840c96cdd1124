// A digest of a message's text that every folder format keeps: a move
// compares the copy it reads back with what it read from the source before
// the source goes. Formats store the same text in different forms (a Unix
// mailbox writes CR LF line ends, ends the last line, quotes body lines that
// begin "From " as ">From " and takes a leading "From " line as its
// separator line), so the digest is taken of the text without CR bytes,
// without a first line that begins "From ", with a '>' before "From " at a
// line start left out and with its last line ended. Everything else counts,
// byte by byte: a copy that lost its tail, or any byte of its text, differs.
#pragma once

#include <cstddef>
#include <cstdint>

class message_digest {
public:
    void add(const char* data, size_t count);
    // Ends the text; add no more after it.
    void finish();
    bool operator==(const message_digest& other) const { return hash_ == other.hash_ && length_ == other.length_; }
    bool operator!=(const message_digest& other) const { return !(*this == other); }

private:
    void take(char c);
    void count(char c);

    enum class at : uint8_t { message_start, line_start, in_line, skipped_line };
    uint64_t hash_ = 1469598103934665603ull;  // FNV-1a, 64 bits
    uint64_t length_ = 0;
    char last_ = '\n';
    at state_ = at::message_start;
    // Characters at a line start that may still turn out to be "From " or
    // ">From ".
    char held_[6] = {};
    uint8_t held_count_ = 0;
};
