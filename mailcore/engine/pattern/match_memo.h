// Memory of the matcher's searches within one match, as one bit per text
// position for each (pattern offset, options) key. Two kinds of search use
// it:
// - A "*": whether the rest of the pattern after it matches from a text
//   position depends only on the "*", the position and the options in force
//   there; once that search has failed from a position, it fails from there
//   every time.
// - A "+": it takes every repeat there is and gives none back, so two
//   attempts whose repeats reach the same text character end at the same
//   place and go on identically; the first attempt's outcome answers the
//   second without scanning the repeats again.
// Remembering those positions keeps the work per "*" and per "+" linear in
// the text.
#pragma once

#include <cstdint>

#include "mailcore/engine/memory/tracked_alloc.h"

class match_memo {
public:
    explicit match_memo(int text_length) : text_length_(text_length) {}
    ~match_memo();
    match_memo(const match_memo&) = delete;
    match_memo& operator=(const match_memo&) = delete;

    // The position bits of the search at pattern_offset under key (options,
    // and which record of that search). Null the first time a key is asked
    // for (most searches run only once, and need no memory), and when memory
    // is short; the search then simply runs in full.
    uint8_t* positions(int pattern_offset, int key);

private:
    struct entry {
        int32_t pattern_offset;
        int32_t key;
        uint8_t* bits;
    };
    static constexpr int inline_entries = 16;

    void add(int pattern_offset, int key);

    int text_length_;
    entry inline_[inline_entries];
    entry* entries_ = inline_;
    int count_ = 0;
    int capacity_ = inline_entries;
};

inline bool position_marked(const uint8_t* bits, int position) {
    return bits[position >> 3] & (1u << (position & 7));
}

inline void mark_position(uint8_t* bits, int position) {
    bits[position >> 3] |= static_cast<uint8_t>(1u << (position & 7));
}
