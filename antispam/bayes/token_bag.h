// The distinct tokens of one message with what the Bayesian engine learns
// about each. A flat array kept sorted by a cheap additive hash that ignores
// ASCII case, searched by bisection.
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
    long double probability = 0;
    long double interest = 0;
};

class TQuickHashStrings {
public:
    TQuickHashStrings() = default;
    virtual ~TQuickHashStrings();
    TQuickHashStrings(const TQuickHashStrings&) = delete;
    TQuickHashStrings& operator=(const TQuickHashStrings&) = delete;

    virtual std::unique_ptr<TQuickHashItem> NewTokenItem();
    virtual void ClearBag();

    static uint32_t TokenHash(std::string_view text);

    TQuickHashItem* BagAdd(std::string_view text);
    int BagIndexOf(std::string_view text);
    TQuickHashItem* BagItem(int index) const;
    void SortByHash();
    void SortByInterest();
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<TQuickHashItem>> items_;
    bool sorted_ = true;  // an empty bag is sorted
    uint32_t largestHash_ = 0;
};

}  // namespace skorvel
