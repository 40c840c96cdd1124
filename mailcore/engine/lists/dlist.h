// The core's doubly linked list. Nodes carry a dense 1-based ordinal so that
// list windows and dialogs can address a row by number; the list owns its
// elements according to its ownership mode. No lock: each list is guarded by
// its owner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/memory/tracked_alloc.h"

enum list_mode : int32_t {
    LIST_KEEP_POINTER = 0,  // node stores the caller's pointer; caller owns the data
    LIST_COPY_BLOCK = 1,    // data copied into a block the node owns
    LIST_COPY_INLINE = 2,   // data copied into the node, right after its header
};

#pragma pack(push, 1)
struct list_node {
    uint16_t flags;  // never interpreted here; the list control uses 1 selected, 4 current
    uint16_t spare;
    int32_t ordinal;
    list_node* next;
    list_node* prev;
    void* data;  // modes 0 and 1: the element; mode 2: the element's first bytes
};

struct list_header {
    list_node* first;
    list_node* last;
    int32_t count;
    uint32_t element_size;
    int32_t maximum;  // 0 = unlimited
    int32_t mode;
};
#pragma pack(pop)

ASSERT_RECORD_SIZE(list_node, 20);
ASSERT_RECORD_OFFSET(list_node, data, 16);  // inline elements start after the 16-byte header
ASSERT_RECORD_SIZE(list_header, 24);

typedef int (*dlist_compare)(const void* a, const void* b);

void dlist_init(list_header* list, uint32_t element_size, int32_t mode, int32_t maximum);
void dlist_clear(list_header* list);
list_node* dlist_append(list_header* list, const void* data, alloc_id id);
list_node* dlist_insert_before(list_header* list, list_node* position, const void* data, alloc_id id);
list_node* dlist_remove(list_header* list, list_node* node);
void dlist_renumber(list_header* list);
// For long lists that change often, where renumbering at every change would
// make each change linear: as dlist_insert_before and dlist_remove, with the
// count kept right but the other nodes' ordinals left as they were (the new
// node takes the position's ordinal). The owner renumbers once after a pass
// of changes, or leaves the ordinals alone while nothing reads them.
list_node* dlist_insert_before_unnumbered(list_header* list, list_node* position, const void* data, alloc_id id);
list_node* dlist_remove_unnumbered(list_header* list, list_node* node);
int dlist_sort(list_header* list, dlist_compare compare);

// The element a node holds, whatever the list's mode.
void* dlist_element(const list_header* list, list_node* node);
// The node with the given ordinal, or null.
list_node* dlist_at(const list_header* list, int32_t ordinal);
