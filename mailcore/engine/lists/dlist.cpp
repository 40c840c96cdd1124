/*
 * Keeps a doubly linked list whose elements lie inside the node, in a block of their own or with
 * the caller, depending on the mode. new_node and free_node must agree on that mode, so it may not
 * change while nodes exist. Ordinals run from 1 to count; the plain insert and remove keep them
 * so, while the unnumbered ones leave them stale until dlist_renumber. Sorting moves element
 * pointers between nodes and leaves the nodes linked as they were.
 */
#include "mailcore/engine/lists/dlist.h"

#include <algorithm>
#include <cstring>

namespace {

// An inline element starts where the data pointer would be, so its node needs only the fields
// before that plus the element.
constexpr int node_header_size = offsetof(list_node, data);

// Short lists sort in place without allocating; longer ones through an array
// of element pointers, so a large list never pays a quadratic sort.
constexpr int32_t exchange_sort_limit = 250;

list_node* new_node(list_header* list, const void* data, alloc_id id) {
    // A maximum of 0 means no limit.
    if (list->maximum != 0 && list->count >= list->maximum) return nullptr;
    list_node* node;
    if (list->mode == LIST_COPY_INLINE) {
        node = static_cast<list_node*>(tracked_malloc(node_header_size + list->element_size, id));
        if (!node) return nullptr;
        std::memcpy(&node->data, data, list->element_size);
    } else {
        node = static_cast<list_node*>(tracked_malloc(sizeof(list_node), id));
        if (!node) return nullptr;
        if (list->mode == LIST_COPY_BLOCK) {
            void* copy = tracked_malloc(static_cast<int>(list->element_size), id);
            if (!copy) {
                tracked_free(node);
                return nullptr;
            }
            std::memcpy(copy, data, list->element_size);
            node->data = copy;
        } else {
            // The node borrows the caller's pointer: the element must outlive the node, and
            // free_node does not free it.
            node->data = const_cast<void*>(data);
        }
    }
    node->flags = 0;
    node->spare = 0;
    node->ordinal = 0;
    node->next = nullptr;
    node->prev = nullptr;
    return node;
}

void free_node(const list_header* list, list_node* node) {
    if (list->mode == LIST_COPY_BLOCK) tracked_free(node->data);
    tracked_free(node);
}

// Bottom-up merge sort of count pointers between from and spare (each of
// count slots); returns whichever of the two holds the sorted order. Equal
// elements keep their order.
void** merge_sort(void** from, void** spare, size_t count, dlist_compare compare) {
    // Each pass merges neighbouring sorted runs of width elements. Five elements take three
    // passes, with widths 1, 2 and 4; std::min cuts the last run short where the count ends.
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            size_t middle = std::min(left + width, count), right = std::min(left + 2 * width, count);
            // The right run wins only when its element is strictly smaller; a tie takes the left
            // one, which keeps equal elements in order.
            size_t a = left, b = middle, out = left;
            while (a < middle && b < right) spare[out++] = compare(from[a], from[b]) > 0 ? from[b++] : from[a++];
            while (a < middle) spare[out++] = from[a++];
            while (b < right) spare[out++] = from[b++];
        }
        // The slots just filled become the source of the next pass, so from holds the result after
        // the last one.
        std::swap(from, spare);
    }
    return from;
}

}  // namespace

void dlist_init(list_header* list, uint32_t element_size, int32_t mode, int32_t maximum) {
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
    list->element_size = element_size;
    list->maximum = maximum;
    list->mode = mode;
}

void dlist_clear(list_header* list) {
    if (!list) return;
    list_node* node = list->first;
    while (node) {
        // Read before the node is freed.
        list_node* next = node->next;
        free_node(list, node);
        node = next;
    }
    // Element size, mode and maximum survive, so the list can be filled again at once.
    dlist_init(list, list->element_size, list->mode, list->maximum);
}

list_node* dlist_append(list_header* list, const void* data, alloc_id id) {
    if (!list) return nullptr;
    list_node* node = new_node(list, data, id);
    if (!node) return nullptr;
    node->prev = list->last;
    if (list->last) {
        list->last->next = node;
    } else {
        list->first = node;
    }
    list->last = node;
    list->count++;
    // Right only while the numbering is current: after an unnumbered removal of the first of
    // three, the next append gets 3 again, and two nodes share it until dlist_renumber.
    node->ordinal = list->count;
    return node;
}

namespace {

// Links a new node before position; ordinals are the caller's.
list_node* link_before(list_header* list, list_node* position, const void* data, alloc_id id) {
    if (!list || !position) return nullptr;
    list_node* node = new_node(list, data, id);
    if (!node) return nullptr;
    node->next = position;
    node->prev = position->prev;
    if (position->prev) {
        position->prev->next = node;
    } else {
        list->first = node;
    }
    position->prev = node;
    list->count++;
    // Shares the number of position for now; dlist_insert_before counts on from it.
    node->ordinal = position->ordinal;
    return node;
}

// Unlinks and frees the node; ordinals are the caller's.
list_node* unlink_node(list_header* list, list_node* node) {
    if (!list || !node || !list->first) return nullptr;
    // The successor, or the predecessor when the last node goes, or null when the list becomes
    // empty. It must be taken before the node is freed.
    list_node* result = node->next ? node->next : node->prev;
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        list->first = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        list->last = node->prev;
    }
    free_node(list, node);
    list->count--;
    return result;
}

}  // namespace

list_node* dlist_insert_before(list_header* list, list_node* position, const void* data, alloc_id id) {
    list_node* node = link_before(list, position, data, id);
    if (!node) return nullptr;
    int32_t ordinal = node->ordinal;
    // Inserting before number 3 of five gives the new node 3 and turns the old 3 to 5 into 4 to 6;
    // earlier nodes keep theirs.
    for (list_node* n = node; n; n = n->next) n->ordinal = ordinal++;
    return node;
}

list_node* dlist_remove(list_header* list, list_node* node) {
    if (!list || !node || !list->first) return nullptr;
    list_node* result = unlink_node(list, node);
    // Walks the whole list, so it also repairs numbers left stale by unnumbered calls.
    dlist_renumber(list);
    return result;
}

list_node* dlist_insert_before_unnumbered(list_header* list, list_node* position, const void* data, alloc_id id) {
    // Suits a series of edits: one dlist_renumber at the end replaces a walk for each of them.
    return link_before(list, position, data, id);
}

list_node* dlist_remove_unnumbered(list_header* list, list_node* node) { return unlink_node(list, node); }

void dlist_renumber(list_header* list) {
    if (!list) return;
    int32_t ordinal = 0;
    for (list_node* n = list->first; n; n = n->next) n->ordinal = ++ordinal;
    list->count = ordinal;
}

int dlist_sort(list_header* list, dlist_compare compare) {
    // Sorting exchanges data pointers, which inline nodes do not have. An empty list also gives 0,
    // a single element 1.
    if (!list || list->mode == LIST_COPY_INLINE || !list->first) return 0;
    if (list->count <= 1) return 1;
    if (list->count <= exchange_sort_limit) {
        for (list_node* p = list->first; p; p = p->next) {
            for (list_node* q = p->next; q; q = q->next) {
                // At the limit of 250 this makes 31,125 comparisons. Unlike the merge sort it can
                // reorder equal elements, so callers cannot count on their order. A node pointer
                // held across the sort may show another element afterwards.
                if (compare(p->data, q->data) > 0) std::swap(p->data, q->data);
            }
        }
        return 1;
    }
    // The comparator travels with this call, so sorts on two threads do not
    // interfere. The array is merge-sorted by hand: every index is bounded by
    // the run lengths, never by what the comparator answers, so even an
    // inconsistent comparator only ever sees the list's own elements.
    size_t count = static_cast<size_t>(list->count);
    // tracked_malloc takes an int, so the byte count must fit one; with 8-byte pointers that
    // allows 134,217,727 elements.
    if (count > static_cast<size_t>(INT32_MAX) / (2 * sizeof(void*))) return 0;
    // One block serves as both halves, the pointers and the spare slots. The list is not changed
    // before the merge is done, so a failed allocation leaves its order intact.
    auto** work = static_cast<void**>(tracked_malloc(static_cast<int>(2 * count * sizeof(void*)), 0));
    if (!work) return 0;
    size_t i = 0;
    for (list_node* n = list->first; n && i < count; n = n->next) work[i++] = n->data;
    void** sorted = merge_sort(work, work + count, count, compare);
    i = 0;
    for (list_node* n = list->first; n && i < count; n = n->next) n->data = sorted[i++];
    // sorted may point into the second half, so the block is freed through work.
    tracked_free(work);
    return 1;
}

void* dlist_element(const list_header* list, list_node* node) {
    if (!node) return nullptr;
    return list->mode == LIST_COPY_INLINE ? static_cast<void*>(&node->data) : node->data;
}

// Walks from the front and compares stored ordinals, so they must be current; null when no node
// has the number.
list_node* dlist_at(const list_header* list, int32_t ordinal) {
    for (list_node* n = list->first; n; n = n->next) {
        if (n->ordinal == ordinal) return n;
    }
    return nullptr;
}
