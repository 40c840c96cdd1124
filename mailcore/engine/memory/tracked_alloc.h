// Every heap block of the core goes through these calls with an alloc_id that
// names the call site. With AMAENABLE=yes in the environment each block is
// stamped with its id so that blocks still alive at exit can be reported per
// call site in TOLVANE.UMR; otherwise the layer is a thin veneer over the heap.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint16_t alloc_id;

void* tracked_malloc(int size, alloc_id id);
void* tracked_calloc(int size, alloc_id id);
void tracked_free(void* block);
void* tracked_realloc(void* block, int new_size, alloc_id id);
char* tracked_strdup(const char* text, alloc_id id);

// Writes "Allocator ID=%d left %u unfreed instances." for every id whose live
// count exceeds threshold, skipping the ids of exclusions (terminated by -1,
// may be null). Returns 1 when written, 0 when tracking is off or the file
// cannot be created.
int write_allocation_report(const char* path, const char* title, const int* exclusions,
                            unsigned threshold);

// Writes the report the core leaves at shut-down: TOLVANE.UMR in base_dir,
// threshold 1, without the call sites whose blocks live until process end.
int write_core_allocation_report(const char* base_dir);

// Live-block count of one id (0 with tracking off); lets tests and the
// shut-down report agree on what is outstanding.
unsigned allocation_count(alloc_id id);
bool allocation_tracking_on();
