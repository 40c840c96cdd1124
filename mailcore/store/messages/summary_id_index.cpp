/*
 * Keeps ids in an open-addressed table, where a taken slot sends the search on to the next one.
 * Adding doubles the table before it gets more than half full, so find always meets an empty slot
 * and stops.
 */
#include "mailcore/store/messages/summary_id_index.h"

#include <cstring>

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds case just as same_id does; otherwise equal ids could start at different slots and be
// missed.
uint32_t hash_id(const char* id) {
    uint32_t hash = 2166136261u;
    for (; *id; ++id) hash = (hash ^ static_cast<unsigned char>(upper(*id))) * 16777619u;
    return hash;
}

bool same_id(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

}  // namespace

// Sizes go 64, 128 and so on: the mask in add and find needs a power of two.
void summary_id_index::grow() {
    std::vector<slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, slot{});
    // The add calls below count the entries again.
    count_ = 0;
    for (const slot& entry : old)
        if (entry.id) add(entry.id, entry.value);
}

void summary_id_index::add(const char* id, int32_t value) {
    if (!id) return;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t at = hash_id(id) & mask;; at = (at + 1) & mask) {
        if (!slots_[at].id) {
            slots_[at] = slot{id, value};
            ++count_;
            return;
        }
        if (same_id(slots_[at].id, id)) return;  // the first one added wins
    }
}

int32_t summary_id_index::find(const char* id) const {
    if (!id || slots_.empty()) return -1;
    size_t mask = slots_.size() - 1;
    for (size_t at = hash_id(id) & mask; slots_[at].id; at = (at + 1) & mask)
        if (same_id(slots_[at].id, id)) return slots_[at].value;
    return -1;
}
