/*
 * Keeps the sections and counters of the statistics in one process-wide store, created on first
 * use by get. The lists hold the entries in creation order for the walks, and the maps point into
 * them so that setters find a counter without walking. Creating, setting, reading and
 * checkpointing take the lock through held, and the two setters then post the counter's id to the
 * statistics window. The stats_for_each walks and stats_find_counter_by_key do not lock, so that a
 * caller can hold stats_lock over a whole series of them.
 */
#include "mailcore/engine/statistics/statistics_store.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "common/text/case_fold.h"

namespace {

enum : alloc_id {
    ALLOC_STATS_ENTRY = 12900,
    ALLOC_STATS_SECTION_NAME = 12901,
    ALLOC_STATS_COUNTER_NAME = 12902,
    ALLOC_STATS_TEXT = 12904,
};

struct store {
    CRITICAL_SECTION lock;
    list_header sections;  // stats_entry, creation order
    list_header counters;  // stats_entry, creation order
    // Identifiers start at 1, which leaves 0 free to mean failure.
    int32_t next_section = 1;
    int32_t next_counter = 1;
    // Look-ups that every setter makes, kept beside the lists so a set costs
    // the same with thousands of per-user counters as with the core's 25.
    std::unordered_map<int32_t, stats_entry*> by_id;
    // A second counter with the same section and key does not replace the first; stats_set_value
    // keeps reaching the first, and the second is set through its id.
    std::unordered_map<int64_t, stats_entry*> by_key;  // section << 32 | key, first created
    std::unordered_map<std::string, int32_t> by_name;  // upper-cased name, first created
    std::unordered_map<int32_t, list_node*> section_nodes;
    std::unordered_map<int32_t, list_node*> counter_nodes;
};

store* the_store = nullptr;
// The statistics window, told of each changed counter by its id.
std::atomic<HWND> changed_window{nullptr};
std::atomic<UINT> changed_message{0};

// Called with the store's lock held. PostMessageA does not wait for the window, whose thread may
// itself be waiting for that lock; a sent message could block both.
void tell_window(int32_t counter) {
    HWND window = changed_window.load();
    if (window) PostMessageA(window, changed_message.load(), static_cast<WPARAM>(counter), 0);
}
INIT_ONCE init_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK create_store(PINIT_ONCE, PVOID, PVOID*) {
    auto* s = new store;
    InitializeCriticalSection(&s->lock);
    dlist_init(&s->sections, sizeof(stats_entry), LIST_COPY_BLOCK, 0);
    dlist_init(&s->counters, sizeof(stats_entry), LIST_COPY_BLOCK, 0);
    // Published last, when lock and lists are ready. InitOnceExecuteOnce makes other threads wait
    // until this callback has returned.
    the_store = s;
    return TRUE;
}

store& get() {
    InitOnceExecuteOnce(&init_once, create_store, nullptr, nullptr);
    return *the_store;
}

// Holds the lock for a scope, so the early returns release it too. A return value such as
// next_counter++ is worked out before the destructor runs and is thus still under the lock.
struct held {
    explicit held(store& s) : s(s) { EnterCriticalSection(&s.lock); }
    ~held() { LeaveCriticalSection(&s.lock); }
    store& s;
};

int64_t key_of(int32_t section, int32_t key) {
    // Section 2 and key 5 give 0x200000005. The key goes through uint32_t because a negative one
    // would be sign-extended and overwrite the section's half with ones.
    return (static_cast<int64_t>(section) << 32) | static_cast<uint32_t>(key);
}

// Makes the look-up key for names, so that STATS_REUSE matches regardless of case. A null name
// becomes an empty string.
std::string folded(const char* name) {
    std::string out(name ? name : "");
    for (char& c : out) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    return out;
}

stats_entry* entry_of(const list_header& list, list_node* node) {
    return static_cast<stats_entry*>(dlist_element(&list, node));
}

// Applies a value by the counter's type; value is a number, a time or a pointer to text. For a
// number holding 5, setting 3 gives 8 with STATS_ADD, 5 with STATS_MAXIMUM and 3 with neither.
// STATS_ADD wins when both flags are set.
void set_entry(stats_entry* e, intptr_t value) {
    switch (e->type) {
    case STATS_NUMBER: {
        int32_t v = static_cast<int32_t>(value);
        if (e->flags & STATS_ADD) {
            e->value.number += v;
        } else if (e->flags & STATS_MAXIMUM) {
            if (v > e->value.number) e->value.number = v;
        } else {
            e->value.number = v;
        }
        break;
    }
    case STATS_TEXT: {
        // A counter whose text was taken away by a reset gets a new buffer.
        if (!e->value.text) {
            e->value.text = static_cast<char*>(tracked_calloc(e->width + 1, ALLOC_STATS_TEXT));
            if (!e->value.text) return;
        }
        const char* text = reinterpret_cast<const char*>(value);
        // Cuts the text to width characters, the extra byte being for the terminator: with width
        // 4, "abcdef" is kept as "abcd". A null text is stored as an empty one.
        std::snprintf(e->value.text, e->width + 1, "%s", text ? text : "");
        break;
    }
    case STATS_TIME:
        // A time of 0 means now, so a caller can stamp a counter without reading the clock.
        e->value.number = value ? static_cast<int32_t>(value) : static_cast<int32_t>(std::time(nullptr));
        break;
    }
}

}  // namespace

void stats_init() { get(); }

void stats_set_changed_window(HWND window, UINT message) {
    // The message goes in before the window, since tell_window reads them in the opposite order: a
    // setter that sees the new window then also finds its message.
    changed_message.store(message);
    changed_window.store(window);
}

void stats_shutdown() {}

CRITICAL_SECTION* stats_lock() { return &get().lock; }

int32_t stats_reserved_1() { return 1; }
int32_t stats_reserved_2() { return 1; }

int32_t stats_create_section(const stats_section_definition* definition) {
    store& s = get();
    held h(s);
    stats_entry e{};
    e.level = 0;
    e.kind = STATS_SECTION;
    e.name = tracked_strdup(definition && definition->title ? definition->title : "",
                            ALLOC_STATS_SECTION_NAME);
    if (!e.name) return 0;
    e.section = s.next_section;
    list_node* node = dlist_append(&s.sections, &e, ALLOC_STATS_ENTRY);
    if (!node) {
        tracked_free(e.name);
        return 0;
    }
    s.section_nodes[e.section] = node;
    // The number moves on only here, so a failed creation uses none up.
    return s.next_section++;
}

// Returns the new counter's id, or 0 when memory runs out. With STATS_REUSE an existing counter of
// the same name is returned as it is: the name alone decides, and the section, key, type, width
// and flags passed in are ignored.
int32_t stats_add_counter(int32_t section, const char* name, int32_t key, int32_t type, int32_t width,
                          uint32_t flags) {
    store& s = get();
    held h(s);
    std::string upper = folded(name);
    if (flags & STATS_REUSE) {
        auto found = s.by_name.find(upper);
        if (found != s.by_name.end()) return found->second;
    }
    // Numbers and times take 4 bytes, the size stats_get_value copies for them; a width from the
    // caller counts for text alone.
    if (type != STATS_TEXT) width = 4;
    if (width < 0) width = 0;
    stats_entry e{};
    e.level = 1;
    e.kind = STATS_COUNTER;
    e.section = section;
    e.key = key;
    e.counter = s.next_counter;
    e.type = type;
    e.width = width;
    e.flags = flags;
    e.name = tracked_strdup(name ? name : "", ALLOC_STATS_COUNTER_NAME);
    if (!e.name) return 0;
    if (type == STATS_TEXT) {
        e.value.text = static_cast<char*>(tracked_calloc(width + 1, ALLOC_STATS_TEXT));
        if (!e.value.text) {
            tracked_free(e.name);
            return 0;
        }
    }
    list_node* node = dlist_append(&s.counters, &e, ALLOC_STATS_ENTRY);
    if (!node) {
        tracked_free(e.name);
        if (type == STATS_TEXT) tracked_free(e.value.text);
        return 0;
    }
    // The maps must point at the list's element, because e is a local that ends with this call.
    // They are filled after the append has succeeded, so the failure paths above have nothing to
    // take out of them.
    stats_entry* stored = entry_of(s.counters, node);
    s.by_id[stored->counter] = stored;
    s.counter_nodes[stored->counter] = node;
    // emplace leaves an existing entry alone, which keeps the first counter created for a key or
    // name.
    s.by_key.emplace(key_of(section, key), stored);
    s.by_name.emplace(upper, stored->counter);
    return s.next_counter++;
}

// Finds the counter by its id and sets it whatever its type, not just text. Returns 0 for an
// unknown id.
int32_t stats_set_text(int32_t counter, intptr_t value) {
    store& s = get();
    held h(s);
    auto found = s.by_id.find(counter);
    if (found == s.by_id.end()) return 0;
    set_entry(found->second, value);
    tell_window(counter);
    return 1;
}

int32_t stats_set_value(int32_t section, int32_t key, intptr_t value) {
    store& s = get();
    held h(s);
    auto found = s.by_key.find(key_of(section, key));
    if (found == s.by_key.end()) return 0;
    set_entry(found->second, value);
    tell_window(found->second->counter);
    return 1;
}

int32_t stats_next_section(int32_t previous, char* name_out) {
    store& s = get();
    held h(s);
    list_node* node = s.sections.first;
    // -1 asks for the first section and is also the answer at the end, so a caller can feed each
    // result back in until -1 returns.
    if (previous != -1) {
        auto found = s.section_nodes.find(previous);
        if (found == s.section_nodes.end()) return -1;
        node = found->second->next;
    }
    if (!node) return -1;
    const stats_entry* e = entry_of(s.sections, node);
    if (name_out) std::strcpy(name_out, e->name);
    return e->section;
}

// Walks one section in creation order. With counters 1 and 3 in section 1 and counter 2 in section
// 2, section 1 yields 1 for previous -1, then 3, then -1. The outputs are optional and stay
// untouched when -1 is returned.
int32_t stats_next_counter(int32_t section, int32_t previous, char* name_out, int32_t* type_out,
                           int32_t* width_out, uint32_t* flags_out) {
    store& s = get();
    held h(s);
    list_node* node = s.counters.first;
    if (previous != -1) {
        // A counter that is not in this section ends the walk.
        auto found = s.counter_nodes.find(previous);
        if (found == s.counter_nodes.end() || entry_of(s.counters, found->second)->section != section) return -1;
        node = found->second->next;
    }
    for (; node; node = node->next) {
        const stats_entry* e = entry_of(s.counters, node);
        if (e->section != section) continue;
        if (name_out) std::strcpy(name_out, e->name);
        if (type_out) *type_out = e->type;
        if (width_out) *width_out = e->width;
        if (flags_out) *flags_out = e->flags;
        return e->counter;
    }
    return -1;
}

int32_t stats_get_value(int32_t counter, void* out) {
    store& s = get();
    held h(s);
    auto found = s.by_id.find(counter);
    if (found == s.by_id.end()) return 0;
    const stats_entry* e = found->second;
    if (e->type == STATS_TEXT) {
        std::strcpy(static_cast<char*>(out), e->value.text ? e->value.text : "");
    } else {
        // Covers numbers and times, which share value.number. An unknown id has returned 0 above
        // without writing to out.
        std::memcpy(out, &e->value.number, 4);
    }
    return 1;
}

// Works on STATS_NUMBER counters alone. Bit 1 of flags zeroes the value and leaves reported as it
// was; without it the value is copied to reported. Here -1 selects all sections, whereas
// stats_write_report uses 0 for that.
void stats_checkpoint(int32_t section, int32_t flags) {
    store& s = get();
    held h(s);
    for (list_node* node = s.counters.first; node; node = node->next) {
        stats_entry* e = entry_of(s.counters, node);
        if (e->type != STATS_NUMBER || (section != -1 && e->section != section)) continue;
        if (flags & 1) {
            e->value.number = 0;
        } else {
            e->reported = e->value.number;
        }
    }
}

// The caller must hold stats_lock for the whole walk. The same thread can enter the lock again, so
// a visitor may call the locking functions. The next node is read after the visit, so the visitor
// must leave the current one in the list.
void stats_for_each_section(stats_visit visit, void* context) {
    store& s = get();
    for (list_node* node = s.sections.first; node; node = node->next) visit(entry_of(s.sections, node), context);
}

void stats_for_each_counter(int32_t section, stats_visit visit, void* context) {
    store& s = get();
    for (list_node* node = s.counters.first; node; node = node->next) {
        stats_entry* e = entry_of(s.counters, node);
        if (e->section == section) visit(e, context);
    }
}

// Returns a pointer into the store, not a copy, so the caller needs stats_lock for as long as it
// reads the entry. Null when the section has no counter with that key.
const stats_entry* stats_find_counter_by_key(int32_t section, int32_t key) {
    store& s = get();
    auto found = s.by_key.find(key_of(section, key));
    return found == s.by_key.end() ? nullptr : found->second;
}
