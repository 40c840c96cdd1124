/*
 * Supplies zero-filled blocks that are all counted under id 12704.
 */
#include "mailcore/engine/memory/zalloc.h"

#include "mailcore/engine/memory/tracked_alloc.h"

void* zalloc(int size) { return tracked_calloc(size, 12704); }
