// Allocation ids of the object interface's call sites.
#pragma once

#include "mailcore/engine/memory/tracked_alloc.h"

// Numbers the allocation sites of the object interface for the tracked allocator: oif_get_hub, for
// example, passes 5103. Values must stay distinct, or two sites could not be told apart.
constexpr alloc_id ID_DEFINITION_TABLE = 5100;
constexpr alloc_id ID_INSTANCE_TABLE = 5101;
constexpr alloc_id ID_FREE_ENTRIES = 5102;
constexpr alloc_id ID_HUB = 5103;
constexpr alloc_id ID_COMPARE_BUFFER = 5104;
constexpr alloc_id ID_GLOBAL_SCAN = 5110;
constexpr alloc_id ID_GLOBAL_SEARCH = 5111;
constexpr alloc_id ID_GLOBAL_ITEM = 5112;
constexpr alloc_id ID_CALLBACK_LIST = 5113;
constexpr alloc_id ID_CALLBACK_SLOTS = 5114;
constexpr alloc_id ID_FILE_OBJECT = 5115;
