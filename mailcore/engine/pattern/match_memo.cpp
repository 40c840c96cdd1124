/*
 * Remembers text positions as bitmaps, one for each pair of pattern offset and key, found by
 * linear search. Entries start in inline storage and move to the heap when it is full.
 */
#include "mailcore/engine/pattern/match_memo.h"

#include <cstring>

namespace {
constexpr alloc_id match_memo_id = 16600;
}

match_memo::~match_memo() {
    for (int i = 0; i < count_; i++) tracked_free(entries_[i].bits);
    if (entries_ != inline_) tracked_free(entries_);
}

void match_memo::add(int pattern_offset, int key) {
    if (count_ == capacity_) {
        int wanted = capacity_ * 2;
        auto grown = static_cast<entry*>(
            tracked_malloc(static_cast<int>(sizeof(entry)) * wanted, match_memo_id));
        if (!grown) return;
        // Only the records move; the bitmaps stay where they are, so pointers already handed out
        // remain valid.
        std::memcpy(grown, entries_, sizeof(entry) * static_cast<size_t>(count_));
        if (entries_ != inline_) tracked_free(entries_);
        entries_ = grown;
        capacity_ = wanted;
    }
    entries_[count_++] = entry{pattern_offset, key, nullptr};
}

uint8_t* match_memo::positions(int pattern_offset, int key) {
    for (int i = 0; i < count_; i++) {
        entry& e = entries_[i];
        if (e.pattern_offset != pattern_offset || e.key != key) continue;
        if (!e.bits) e.bits = static_cast<uint8_t*>(tracked_calloc(text_length_ / 8 + 1, match_memo_id));
        return e.bits;
    }
    // A first request only records the pair; the bitmap is allocated when the pair is asked for
    // again.
    add(pattern_offset, key);
    return nullptr;
}
