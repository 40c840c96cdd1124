/*
 * Hands out table entries, takes them back and resolves handles to them. Creation pops the lowest
 * free index from a heap, adding a block when the heap is empty, and stamps the entry with the
 * next sequence number. Release zeroes that number and pushes the index back. A look-up compares
 * the number in the handle with the entry's, so an old handle fails even after the entry is
 * reused, until the numbers come round again.
 */
#include "mailcore/engine/objects/instance_table.h"

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_lock.h"

namespace {

// Rounded up to whole blocks: 1954 blocks give 2,000,896 slots, which fit in the 22 index bits of
// a handle.
constexpr uint32_t max_blocks = (INSTANCE_LIMIT + INSTANCE_BLOCK - 1) / INSTANCE_BLOCK;
instance_entry* blocks[max_blocks];
uint32_t block_count = 0;

// Min-heap of the free indexes; room for every entry of the table.
uint32_t* free_heap = nullptr;
uint32_t free_count = 0;
uint32_t free_capacity = 0;

// Runs from 1 to LAST_SEQUENCE and starts over; 0 is left out because it marks a free entry.
uint16_t next_sequence = 1;

// Moves larger parents down until the index fits. There is no capacity check: the heap has room
// for each index once, so an index must not be pushed while it is already free.
void push_free(uint32_t index) {
    uint32_t i = free_count++;
    while (i > 0) {
        uint32_t parent = (i - 1) / 2;
        if (free_heap[parent] <= index) break;
        free_heap[i] = free_heap[parent];
        i = parent;
    }
    free_heap[i] = index;
}

// Needs a non-empty heap. The last element fills the gap at the top and sinks below smaller
// children: 1 5 3 returns 1 and leaves 3 5.
uint32_t pop_free() {
    uint32_t lowest = free_heap[0];
    uint32_t last = free_heap[--free_count];
    uint32_t i = 0;
    for (;;) {
        uint32_t child = 2 * i + 1;
        if (child >= free_count) break;
        if (child + 1 < free_count && free_heap[child + 1] < free_heap[child]) ++child;
        if (free_heap[child] >= last) break;
        free_heap[i] = free_heap[child];
        i = child;
    }
    if (free_count > 0) free_heap[i] = last;
    return lowest;
}

int add_block() {
    uint32_t new_size = (block_count + 1) * INSTANCE_BLOCK;
    // The heap grows before the block is allocated, so releasing an entry needs no memory and
    // cannot fail. Capacities run 1024, 2048, 4096 and on up to the table's limit.
    if (free_capacity < new_size) {
        // Doubling keeps the copying of a table that grows to its limit small.
        uint32_t capacity = free_capacity * 2 > new_size ? free_capacity * 2 : new_size;
        if (capacity > max_blocks * INSTANCE_BLOCK) capacity = max_blocks * INSTANCE_BLOCK;
        auto* heap = static_cast<uint32_t*>(
            tracked_realloc(free_heap, static_cast<int>(capacity * sizeof(uint32_t)), ID_FREE_ENTRIES));
        // free_heap is replaced only on success, so the old heap stays in use after a failure.
        if (!heap) return 0;
        free_heap = heap;
        free_capacity = capacity;
    }
    auto* block = static_cast<instance_entry*>(
        tracked_calloc(static_cast<int>(INSTANCE_BLOCK * sizeof(instance_entry)), ID_INSTANCE_TABLE));
    if (!block) return 0;
    uint32_t first = block_count * INSTANCE_BLOCK;
    blocks[block_count++] = block;
    // Every new index is above every free one, so appending in order keeps
    // the heap ordered.
    for (uint32_t index = first == 0 ? 1 : first; index < new_size; ++index) {
        // The first block adds 1 to 1023; index 0 is left out, so it is not given to an object.
        free_heap[free_count++] = index;
    }
    return 1;
}

}  // namespace

int instance_table_setup() {
    object_lock_guard guard;
    return block_count > 0 || add_block();
}

uint32_t instance_slots() { return block_count * INSTANCE_BLOCK; }

instance_entry* instance_at(uint32_t index) {
    return &blocks[index / INSTANCE_BLOCK][index % INSTANCE_BLOCK];
}

instance_entry* instance_lookup(oif_handle handle) {
    object_lock_guard guard;
    uint32_t index = handle_index(handle);
    if (index >= instance_slots()) return nullptr;
    instance_entry* entry = instance_at(index);
    // The test for 0 is needed as well: a handle value of 5 has sequence 0 and would otherwise
    // match a free entry 5.
    if (entry->sequence == 0 || entry->sequence != handle_sequence(handle)) return nullptr;
    return entry;
}

int32_t instance_create(uint16_t definition, void* data, uint8_t flags, oif_handle* handle_out) {
    if (free_count == 0) {
        if (instance_slots() >= INSTANCE_LIMIT) return OIF_TABLE_FULL;
        if (!add_block()) return OIF_NO_MEMORY;
    }
    uint32_t index = pop_free();
    instance_entry* entry = instance_at(index);
    // Clears what the previous object left behind, such as stacked definitions, use count and
    // container link.
    std::memset(entry, 0, sizeof *entry);
    entry->definitions[0] = definition;
    entry->data[0] = data;
    entry->flags = flags;
    entry->sequence = next_sequence;
    next_sequence = next_sequence == LAST_SEQUENCE ? 1 : next_sequence + 1;
    *handle_out = make_handle_value(index, entry->sequence);
    return OIF_OK;
}

void instance_release(uint32_t index) {
    // From here on, look-ups with the old handle fail; the other fields keep their contents until
    // the entry is reused.
    instance_at(index)->sequence = 0;
    push_free(index);
}
