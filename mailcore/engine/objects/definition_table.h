// The table of registered definitions: copies of the records modules pass to
// oif_register, addressed by a 16-bit index. The table grows in blocks that
// never move, so a definition found under the lock can be read after it is
// released.
#pragma once

#include <cstdint>

#include "mailcore/engine/objects/oif_records.h"

constexpr int32_t DEFINITION_BLOCK = 512;

// Allocates the first block when there is none; 1, or 0 when out of memory.
int definition_table_setup();
int32_t definition_slots();
oif_definition* definition_at(int32_t index);  // null beyond the table

inline bool definition_used(const oif_definition* d) { return d && d->version != 0; }
inline bool definition_lightweight(const oif_definition* d) {
    return (d->flags & OIF_DEF_LIGHTWEIGHT) != 0;
}
// A used definition that scans, searches and name look-ups see.
inline bool definition_named(const oif_definition* d) {
    return definition_used(d) && !definition_lightweight(d);
}

// The method in a slot, honouring that the nth attribute methods exist only
// in layouts from 0x10004 on.
void* definition_method(const oif_definition* d, int slot);

// A registration record of the current layout with nothing implemented;
// texts longer than their fields are cut.
oif_definition definition_record(const char* name, const char* types);

// Index of the used, non-lightweight definition of that name (without regard
// to case), or -1.
int32_t find_definition(const char* name);

// Copies a fixed-width text field of a definition as a terminated text of at
// most size - 1 characters; the result is the field's length.
int32_t copy_definition_text(const char* field, int32_t width, char* out, int32_t size);
int32_t definition_text_length(const char* field, int32_t width);
