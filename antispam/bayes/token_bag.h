// The distinct tokens of one message with what the Bayesian engine learns
// about each. A flat array sorted on demand by a cheap additive hash that
// ignores ASCII case (the order the token database is written in), searched
// by bisection. Beside it an index of the same items under a seeded, mixing
// hash lets the tokenizer find a token without sorting: the additive hash
// gives every anagram and many other texts one value, so a hostile message
// could otherwise make each look-up walk thousands of equal hashes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skorvel {

struct TQuickHashItem {
    uint32_t hash = 0;
    std::string text;  // the token with its prefix, in the spelling first added
    int32_t count = 1;
    int32_t key = 0;  // row key in the token table, 0 when not stored
    int32_t spamCount = 0;
    int32_t noSpamCount = 0;
    std::string storedDate;  // the row's date as last read or written: a row already dated today is not re-dated
    long double probability = 0;
    long double interest = 0;
};

class TQuickHashStrings {
public:
    TQuickHashStrings();
    virtual ~TQuickHashStrings();
    TQuickHashStrings(const TQuickHashStrings&) = delete;
    TQuickHashStrings& operator=(const TQuickHashStrings&) = delete;

    virtual std::unique_ptr<TQuickHashItem> NewTokenItem();
    virtual void ClearBag();

    static uint32_t TokenHash(std::string_view text);

    // Appends a new item (count 1) and marks the bag unsorted.
    TQuickHashItem* BagAdd(std::string_view text);
    // Sorts by hash when needed, then bisects: the item's index or -1.
    int BagIndexOf(std::string_view text);
    // The item with this text (ASCII case ignored) or nullptr; keeps the order.
    TQuickHashItem* BagFind(std::string_view text) const;
    TQuickHashItem* BagItem(int index) const;
    void SortByHash();
    void SortByInterest();
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::size_t IndexHash(std::string_view text) const;
    void IndexInsert(TQuickHashItem* item);

    std::vector<std::unique_ptr<TQuickHashItem>> items_;
    std::vector<TQuickHashItem*> index_;  // open addressing; size a power of two
    uint64_t seed_;
    bool sorted_ = true;  // an empty bag is sorted
    uint32_t largestHash_ = 0;
};

}  // namespace skorvel
