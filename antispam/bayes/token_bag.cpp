/*
 * Keeps a message's tokens in a list that owns the items, with an open-addressing index of raw
 * pointers beside it for look-ups by text. Adding appends to the list and enters the index, so
 * BagFind works at once and in whatever order the list stands. The two sorts move the owning
 * pointers, not the items, which leaves the index valid. BagIndexOf instead searches the list by
 * position and needs hash order, so it sorts again when an add or SortByInterest has cleared
 * sorted_.
 */
#include "antispam/bayes/token_bag.h"

#include <windows.h>

#include <algorithm>

namespace skorvel {

namespace {

// Entry i is the first byte of the locale's upper case of the one-byte text
// i, so differently cased spellings hash alike.
struct upper_case_table {
    uint8_t entry[256];
    upper_case_table() {
        for (int i = 0; i < 256; i++) {
            char one[2] = {static_cast<char>(i), 0};
            if (i != 0) CharUpperBuffA(one, 1);
            entry[i] = static_cast<uint8_t>(one[0] ? one[0] : i);
        }
    }
};

const upper_case_table& upper_case() {
    static const upper_case_table table;
    return table;
}

// Folds a to z only; bytes from 0x80 up must match exactly. IndexHash folds the same way, and has
// to: texts equal here must start probing at the same slot, or BagFind could miss them.
bool same_text_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

bool by_hash(const std::unique_ptr<TQuickHashItem>& a, const std::unique_ptr<TQuickHashItem>& b) {
    return a->hash < b->hash;
}

}  // namespace

TQuickHashStrings::TQuickHashStrings() {
    // A per-bag seed: a sender cannot prepare texts that collide in the index.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    seed_ = static_cast<uint64_t>(now.QuadPart) ^ reinterpret_cast<uintptr_t>(this) ^ 0x9e3779b97f4a7c15ull;
}

TQuickHashStrings::~TQuickHashStrings() { ClearBag(); }

std::unique_ptr<TQuickHashItem> TQuickHashStrings::NewTokenItem() { return std::make_unique<TQuickHashItem>(); }

void TQuickHashStrings::ClearBag() {
    items_.clear();
    items_.shrink_to_fit();
    index_.clear();
    index_.shrink_to_fit();
    sorted_ = true;
    largestHash_ = 0;
}

// A plain sum of upper-cased bytes, so order does not count: "ab" and "BA" both give 65 + 66 =
// 131. Equal hashes therefore never prove equal texts.
uint32_t TQuickHashStrings::TokenHash(std::string_view text) {
    const auto& table = upper_case();
    uint32_t sum = 0;
    for (unsigned char c : text) sum += table.entry[c];
    return sum;
}

// Does not look for an existing equal text; AddToken calls BagFind first and raises the count
// instead. The returned pointer stays good through later adds and sorts, until the bag is cleared.
TQuickHashItem* TQuickHashStrings::BagAdd(std::string_view text) {
    auto item = NewTokenItem();
    item->text.assign(text.data(), text.size());
    item->hash = TokenHash(text);
    item->count = 1;
    largestHash_ = std::max(largestHash_, item->hash);
    TQuickHashItem* added = item.get();
    items_.push_back(std::move(item));
    sorted_ = false;
    IndexInsert(added);
    return added;
}

std::size_t TQuickHashStrings::IndexHash(std::string_view text) const {
    uint64_t h = seed_;
    for (unsigned char c : text) {
        if (c >= 'a' && c <= 'z') c -= 32;
        h = (h ^ c) * 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

void TQuickHashStrings::IndexInsert(TQuickHashItem* item) {
    // The new item is already in items_ and counts here: the first one makes 16 slots, the ninth
    // (18 > 16) makes 32. Sizes stay powers of two, which the mask needs, and the free half ends
    // every probe.
    if (items_.size() * 2 > index_.size()) {
        // Grow to keep the table at most half full, then place every item again.
        std::vector<TQuickHashItem*> grown(std::max<std::size_t>(16, index_.size() * 2), nullptr);
        index_.swap(grown);
        for (const auto& each : items_) {
            // Placed below, after the growth; entering it here too would give it two slots.
            if (each.get() == item) continue;
            std::size_t mask = index_.size() - 1, at = IndexHash(each->text) & mask;
            while (index_[at]) at = (at + 1) & mask;
            index_[at] = each.get();
        }
    }
    std::size_t mask = index_.size() - 1, at = IndexHash(item->text) & mask;
    while (index_[at]) at = (at + 1) & mask;
    index_[at] = item;
}

TQuickHashItem* TQuickHashStrings::BagFind(std::string_view text) const {
    if (index_.empty()) return nullptr;
    std::size_t mask = index_.size() - 1, at = IndexHash(text) & mask;
    while (TQuickHashItem* item = index_[at]) {
        if (same_text_ignoring_ascii_case(item->text, text)) return item;
        at = (at + 1) & mask;
    }
    return nullptr;
}

// May reorder the list, so positions taken earlier can then mean other items.
int TQuickHashStrings::BagIndexOf(std::string_view text) {
    if (items_.empty()) return -1;
    if (!sorted_) SortByHash();
    uint32_t h = TokenHash(text);
    if (h > largestHash_) return -1;
    int low = 0, high = Count() - 1, found = -1;
    while (low <= high) {
        int middle = (low + high) / 2;
        uint32_t m = items_[middle]->hash;
        if (m == h) {
            found = middle;
            break;
        }
        if (m < h) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    if (found < 0) return -1;
    if (same_text_ignoring_ascii_case(items_[found]->text, text)) return found;
    // The binary search stops at any item of a run with equal hashes, so the run is searched in
    // both directions.
    for (int i = found - 1; i >= 0 && items_[i]->hash == h; i--) {
        if (same_text_ignoring_ascii_case(items_[i]->text, text)) return i;
    }
    for (int i = found + 1; i < Count() && items_[i]->hash == h; i++) {
        if (same_text_ignoring_ascii_case(items_[i]->text, text)) return i;
    }
    return -1;
}

TQuickHashItem* TQuickHashStrings::BagItem(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[index].get();
}

void TQuickHashStrings::SortByHash() {
    std::sort(items_.begin(), items_.end(), by_hash);
    sorted_ = true;
}

// Ascending: CombineProbability reads the most telling tokens from the end.
void TQuickHashStrings::SortByInterest() {
    std::sort(items_.begin(), items_.end(),
              [](const auto& a, const auto& b) { return a->interest < b->interest; });
    sorted_ = false;
}

}  // namespace skorvel
