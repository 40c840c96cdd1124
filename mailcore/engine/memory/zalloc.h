// A zero-filled block from the tracked allocator, for the mail store and the
// dialogs; null when memory is short. Freed with tracked_free.
#pragma once

void* zalloc(int size);
