#include "mailcore/engine/core/core_counters.h"

#include <windows.h>

#include <cstdio>

#include "mailcore/engine/statistics/statistics_store.h"

namespace {

const core_counter_definition definitions[CORE_COUNTER_COUNT] = {
    {1000, "Total messages processed", 0, 4, 1},
    {1001, "Undeliverable local messages", 0, 4, 1},
    {1002, "Msgs delivered locally", 0, 4, 1},
    {1003, "Msgs routed off-server", 0, 4, 1},
    {1004, "Msgs referred to postmaster", 0, 4, 1},
    {1005, "Msgs killed by Daemons", 0, 4, 1},
    {1006, "Msgs deferred by Daemons", 0, 4, 1},
    {1007, "Msgs with invalid/missing From field", 0, 4, 1},
    {1008, "Msgs from invalid local addresses", 0, 4, 1},
    {1009, "Msgs from local senders", 0, 4, 1},
    {1010, "Msgs from off-server senders", 0, 4, 1},
    {1011, "Local deliveries deferred", 0, 4, 1},
    {1012, "Delivery confirmations generated", 0, 4, 1},
    {1013, "Anonymous deliveries", 0, 4, 1},
    {1014, "Msgs to invalid local addresses", 0, 4, 1},
    {1015, "Msgs discarded for too many hops", 0, 4, 1},
    {1016, "System startup time", 2, 4, 0},
    {1017, "Open file handles", 0, 4, 0},
    {1018, "Open file streams", 0, 4, 0},
    {1019, "Transient validation failures", 0, 4, 1},
    {1020, "UCC, triggers", 0, 4, 1},
    {1021, "UCC, triggers at 2x weight or more", 0, 4, 1},
    {1022, "UCC, msgs killed", 0, 4, 1},
    {1023, "UCC, msgs trapped by a whitelist", 0, 4, 1},
    {1024, "UCC, msgs trapped by a blacklist", 0, 4, 1},
};

struct core_sections {
    int32_t core;
    int32_t lists;
    int32_t users;
};

core_sections sections{};
INIT_ONCE created = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK create(PINIT_ONCE, PVOID, PVOID*) {
    stats_init();
    stats_section_definition core{"Tolvane Core Process"};
    stats_section_definition lists{"Mailing lists"};
    stats_section_definition users{"User statistics - sending"};
    sections.core = stats_create_section(&core);
    sections.lists = stats_create_section(&lists);
    sections.users = stats_create_section(&users);
    for (const core_counter_definition& d : definitions) {
        stats_add_counter(sections.core, d.name, d.id, d.kind, d.width, static_cast<uint32_t>(d.flags));
    }
    return TRUE;
}

const core_sections& get() {
    InitOnceExecuteOnce(&created, create, nullptr, nullptr);
    return sections;
}

}  // namespace

const core_counter_definition* core_counter_definitions() { return definitions; }

void create_core_statistics() { get(); }
int32_t core_statistics_section() { return get().core; }
int32_t list_statistics_section() { return get().lists; }
int32_t user_statistics_section() { return get().users; }

void core_counter(int id, int64_t value) {
    stats_set_value(get().core, id, static_cast<intptr_t>(value));
}

int64_t core_counter_value(int id) {
    int32_t section = get().core;
    CRITICAL_SECTION* lock = stats_lock();
    EnterCriticalSection(lock);
    const stats_entry* e = stats_find_counter_by_key(section, id);
    int64_t value = e ? e->value.number : 0;
    LeaveCriticalSection(lock);
    return value;
}

void reset_core_counters() { stats_checkpoint(get().core, 1); }

void count_user_sending(const char* user, uint32_t message_size) {
    int32_t section = get().users;
    char name[64];
    std::snprintf(name, sizeof name, "%.25s, msgs sent", user);
    int32_t sent = stats_add_counter(section, name, 10001, STATS_NUMBER, 4, STATS_ADD | STATS_REUSE);
    std::snprintf(name, sizeof name, "%.25s, kilobytes sent", user);
    int32_t kilobytes = stats_add_counter(section, name, 10002, STATS_NUMBER, 4, STATS_ADD | STATS_REUSE);
    if (sent) stats_set_text(sent, 1);
    if (kilobytes) stats_set_text(kilobytes, static_cast<intptr_t>(message_size / 1024));
}
