/*
 * Keeps a short list of (pattern offset, options) pairs, searched from the front, that starts in
 * the object's own array and moves to a heap block of twice the size when full. The first request
 * only records the pair; the second allocates its zeroed bits, and later ones return that same
 * block.
 */
#include "mailcore/engine/pattern/star_memo.h"

#include <cstring>

namespace {
constexpr alloc_id star_memo_id = 16600;
}

star_memo::~star_memo() {
    for (int i = 0; i < count_; i++) tracked_free(entries_[i].failed);
    if (entries_ != inline_) tracked_free(entries_);
}

void star_memo::add(int pattern_offset, int options) {
    if (count_ == capacity_) {
        int wanted = capacity_ * 2;
        auto grown = static_cast<entry*>(
            tracked_malloc(static_cast<int>(sizeof(entry)) * wanted, star_memo_id));
        if (!grown) return;
        std::memcpy(grown, entries_, sizeof(entry) * static_cast<size_t>(count_));
        if (entries_ != inline_) tracked_free(entries_);
        entries_ = grown;
        capacity_ = wanted;
    }
    entries_[count_++] = entry{pattern_offset, options, nullptr};
}

uint8_t* star_memo::failed_positions(int pattern_offset, int options) {
    for (int i = 0; i < count_; i++) {
        entry& e = entries_[i];
        if (e.pattern_offset != pattern_offset || e.options != options) continue;
        if (!e.failed) {
            // The extra byte leaves room for the position at the text's end: 8 characters give 2
            // bytes.
            e.failed = static_cast<uint8_t*>(tracked_calloc(text_length_ / 8 + 1, star_memo_id));
        }
        return e.failed;
    }
    add(pattern_offset, options);
    return nullptr;
}
