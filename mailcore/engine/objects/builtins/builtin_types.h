// The definitions the object interface registers for itself, in this order
// (so "_global" has index 0): "_global", the container of all definitions;
// "_global_item", one definition as an item that can create instances;
// "_CALLBACK", a list of clients that calls are forwarded to; "_FILE", a file
// reached through the interface.
#pragma once

#include <cstdint>

#include "mailcore/engine/objects/oif_records.h"

// Registers those of the four that are not registered yet; 1, or 0 when one
// cannot be registered.
int register_builtin_types();

// Each type's registration record and the index it was registered under.
oif_definition global_container_definition();
oif_definition global_item_definition();
oif_definition callback_list_definition();
oif_definition file_object_definition();
extern int32_t global_container_index;
extern int32_t global_item_index;
extern int32_t callback_list_index;
extern int32_t file_object_index;

// A new "_global_item" standing for the definition at that index.
int32_t make_global_item(uint32_t definition_index, oif_handle* item_out);
