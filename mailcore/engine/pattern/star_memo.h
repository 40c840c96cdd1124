// Memory of the matcher's "*" searches within one match. Whether the rest of
// a pattern after a "*" matches from a text position depends only on the
// "*", the position and the options in force there; so once that search has
// failed from a position, it fails from there every time. Remembering those
// positions keeps the number of tail attempts per "*" linear in the text.
#pragma once

#include <cstdint>

#include "mailcore/engine/memory/tracked_alloc.h"

class star_memo {
public:
    explicit star_memo(int text_length) : text_length_(text_length) {}
    ~star_memo();
    star_memo(const star_memo&) = delete;
    star_memo& operator=(const star_memo&) = delete;

    // The failed-position bits (one per text position) of the "*" at
    // pattern_offset searched with the given options. Null the first time a
    // "*" and options are searched (most are searched only once, and need no
    // memory), and when memory is short; the search then simply runs in full.
    uint8_t* failed_positions(int pattern_offset, int options);

private:
    struct entry {
        int32_t pattern_offset;
        int32_t options;
        uint8_t* failed;
    };
    static constexpr int inline_entries = 16;

    void add(int pattern_offset, int options);

    int text_length_;
    entry inline_[inline_entries];
    entry* entries_ = inline_;
    int count_ = 0;
    int capacity_ = inline_entries;
};

inline bool position_failed(const uint8_t* bits, int position) {
    return bits[position >> 3] & (1u << (position & 7));
}

inline void mark_position_failed(uint8_t* bits, int position) {
    bits[position >> 3] |= static_cast<uint8_t>(1u << (position & 7));
}
