/*
 * Keeps registered definitions in zero-filled blocks reached by index, where version 0 marks a
 * free slot. Registration copies a record into the lowest free slot and adds a block only when
 * none is left; look-ups by name walk the slots in order. Lightweight definitions have no part in
 * names: they are matched by their methods, and their version field counts instances. Setup,
 * registration and name look-up take the object lock, while definition_at relies on blocks staying
 * where they are.
 */
#include "mailcore/engine/objects/definition_table.h"

#include <cstring>
#include <initializer_list>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_lock.h"

namespace {

// 16-bit indexes address at most 65,536 definitions.
constexpr int max_blocks = 65536 / DEFINITION_BLOCK;
oif_definition* blocks[max_blocks];
int block_count = 0;

int add_block() {
    if (block_count == max_blocks) return 0;
    // Zeroed memory makes each slot of the new block free, because a free slot is one with version
    // 0.
    auto* block = static_cast<oif_definition*>(
        tracked_calloc(DEFINITION_BLOCK * static_cast<int>(sizeof(oif_definition)), ID_DEFINITION_TABLE));
    if (!block) return 0;
    blocks[block_count++] = block;
    return 1;
}

// A field may fill its width without a terminator, hence the bounded length. Equal lengths are
// required first, so "MAIL" does not match "MAILBOX".
bool same_text(const char* field, int32_t width, const char* name) {
    size_t length = strnlen(field, width);
    return std::strlen(name) == length && _strnicmp(field, name, length) == 0;
}

// Two lightweight definitions count as the same when these four methods are; names and other slots
// are not looked at.
bool same_lightweight_methods(const oif_definition* a, const oif_definition* b) {
    for (int slot : {OIF_M_GET_ATTRIBUTE, OIF_M_SET_ATTRIBUTE, OIF_M_DO_METHOD, OIF_M_DISPOSE}) {
        if (oif_method_at(a, slot) != oif_method_at(b, slot)) return false;
    }
    return true;
}

}  // namespace

int definition_table_setup() {
    object_lock_guard guard;
    return block_count > 0 || add_block();
}

int32_t definition_slots() { return block_count * DEFINITION_BLOCK; }

oif_definition* definition_at(int32_t index) {
    if (index < 0 || index >= definition_slots()) return nullptr;
    // With 512 slots to a block, index 1000 is slot 488 of block 1.
    return &blocks[index / DEFINITION_BLOCK][index % DEFINITION_BLOCK];
}

void* definition_method(const oif_definition* d, int slot) {
    // Lightweight definitions skip the layout test because their version is an instance count and
    // says nothing about the layout.
    if ((slot == OIF_M_GET_NTH_ATTRIBUTE || slot == OIF_M_SET_NTH_ATTRIBUTE) &&
        !definition_lightweight(d) && d->version < OIF_VERSION_WITH_NTH) {
        return nullptr;
    }
    return oif_method_at(d, slot);
}

int32_t find_definition(const char* name) {
    // oif_new already holds the lock when it calls this, so the lock must allow the same thread to
    // enter again.
    object_lock_guard guard;
    for (int32_t i = 0; i < definition_slots(); ++i) {
        const oif_definition* d = definition_at(i);
        if (definition_named(d) && same_text(d->name, sizeof d->name, name)) return i;
    }
    return -1;
}

oif_definition definition_record(const char* name, const char* types) {
    oif_definition definition{};
    definition.version = OIF_VERSION;
    // The record starts zeroed and the last byte is not written, so a cut text still ends with a
    // terminator.
    std::strncpy(definition.name, name, sizeof definition.name - 1);
    std::strncpy(definition.types, types, sizeof definition.types - 1);
    return definition;
}

int32_t definition_text_length(const char* field, int32_t width) {
    return static_cast<int32_t>(strnlen(field, width));
}

// The result is the uncut length, which lets a caller notice a cut: "MAILBOX" with size 5 copies
// "MAIL" and returns 7. A null out just measures.
int32_t copy_definition_text(const char* field, int32_t width, char* out, int32_t size) {
    int32_t length = definition_text_length(field, width);
    if (out && size > 0) {
        int32_t n = length < size - 1 ? length : size - 1;
        std::memcpy(out, field, n);
        out[n] = '\0';
    }
    return length;
}

extern "C" int32_t OIF_CALL oif_register(const oif_definition* definition) {
    // Version 0 would make the stored slot look free.
    if (!definition || definition->version == 0) return OIF_BAD_ARGUMENT;
    if (definition->version > OIF_VERSION_LIMIT) return OIF_BAD_VERSION;
    object_lock_guard guard;
    if (block_count == 0 && !add_block()) return OIF_NO_MEMORY;
    const bool lightweight = definition_lightweight(definition);
    int32_t free_slot = -1;
    // The walk goes on after a free slot is found, since a definition of the same name or with the
    // same methods may sit further up.
    for (int32_t i = 0; i < definition_slots(); ++i) {
        const oif_definition* d = definition_at(i);
        if (!definition_used(d)) {
            if (free_slot < 0) free_slot = i;
        } else if (lightweight) {
            // Registering the same lightweight methods again gives the existing index while that
            // definition has instances; a repeated name is an error for the others.
            if (definition_lightweight(d) && same_lightweight_methods(d, definition)) return i;
        } else if (!definition_lightweight(d) && same_text(d->name, sizeof d->name, definition->name)) {
            return OIF_NAME_EXISTS;
        }
    }
    if (free_slot < 0) {
        // Taken before add_block raises the count: with 512 slots full, the new index is 512.
        free_slot = definition_slots();
        if (!add_block()) return OIF_NO_MEMORY;
    }
    oif_definition* slot = definition_at(free_slot);
    std::memcpy(slot, definition, sizeof *slot);
    if (lightweight) slot->version = 0;  // instance count; the slot stays free until one exists
    return free_slot;
}
