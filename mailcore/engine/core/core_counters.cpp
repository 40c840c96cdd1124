#include "mailcore/engine/core/core_counters.h"

#include <atomic>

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

std::atomic<int64_t> values[CORE_COUNTER_COUNT];

int index_of(int id) {
    int i = id - CORE_COUNTER_FIRST;
    return (i >= 0 && i < CORE_COUNTER_COUNT) ? i : -1;
}

}  // namespace

const core_counter_definition* core_counter_definitions() { return definitions; }

void core_counter(int id, int64_t value) {
    int i = index_of(id);
    if (i < 0) return;
    if (definitions[i].flags & 1) {
        values[i] += value;
    } else {
        values[i] = value;
    }
}

int64_t core_counter_value(int id) {
    int i = index_of(id);
    return i < 0 ? 0 : values[i].load();
}

void reset_core_counters() {
    for (auto& v : values) v = 0;
}
