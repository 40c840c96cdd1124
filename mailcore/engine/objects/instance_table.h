// The instance table: one entry per live object, reached through handles
// that carry the entry's index and a sequence number. The table grows in
// blocks of 1,024 entries that never move (an entry found under the lock
// stays addressable after it is released), and free entries are kept in a
// min-heap so that the lowest free index is found without a search.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/objects/oif_records.h"

enum instance_entry_flags : uint8_t {
    ENTRY_CONTAINER_CALL = 0x01,  // a container call for this item is running
    ENTRY_NO_DISPOSE = 0x02,      // released without calling dispose methods
    ENTRY_OVERRIDDEN = 0x04,
    ENTRY_DISPATCHING = 0x08,
    ENTRY_CHANGING = 0x10,
};

constexpr int STACK_DEPTH = 3;  // the base definition and two stacked over it
constexpr uint16_t MAX_USES = 100;

#pragma pack(push, 1)
struct instance_entry {
    uint16_t sequence;  // 0 = free
    uint16_t definitions[STACK_DEPTH];  // positions 1 and 2: 0 = empty
    void* data[STACK_DEPTH];
    uint16_t level;  // stack position of the running dispatch
    uint8_t flags;
    uint8_t uses;
    uint16_t container_definition;  // 0 = belongs to no container
    void* container_data;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(instance_entry, 30);

constexpr uint32_t INSTANCE_BLOCK = 1024;
constexpr uint32_t INSTANCE_LIMIT = 2000000;
constexpr uint32_t HANDLE_INDEX_BITS = 22;
constexpr uint16_t LAST_SEQUENCE = 1021;

inline uint32_t handle_index(oif_handle h) { return h & ((1u << HANDLE_INDEX_BITS) - 1); }
inline uint16_t handle_sequence(oif_handle h) { return static_cast<uint16_t>(h >> HANDLE_INDEX_BITS); }
inline oif_handle make_handle_value(uint32_t index, uint16_t sequence) {
    return index | static_cast<uint32_t>(sequence) << HANDLE_INDEX_BITS;
}

// Allocates the first block when there is none; 1, or 0 when out of memory.
int instance_table_setup();
uint32_t instance_slots();
instance_entry* instance_at(uint32_t index);  // any index below instance_slots()

// The live entry a handle names, or null (checked under the lock).
instance_entry* instance_lookup(oif_handle handle);

// Takes the lowest free entry and fills it: 1, -6, -2. Caller holds the lock.
int32_t instance_create(uint16_t definition, void* data, uint8_t flags, oif_handle* handle_out);
// Marks an entry free for reuse. Caller holds the lock.
void instance_release(uint32_t index);
