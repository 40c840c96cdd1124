// The per-list lock that every reader and writer of a list's membership file
// holds. It belongs to a thread, has no count (one unlock frees it) and is
// kept in the list's table entry.
#pragma once

#include <cstdint>

// 1 when the calling thread holds the list (already or now); 0 for an unknown
// list, or when another thread holds it: at once with wait 0, else after
// trying every 100 ms for more than wait seconds. The table lock is never
// held while sleeping (unless the caller itself entered it).
int32_t lock_list(const char* name, int32_t wait);
// 1 freed (or already free); 0 for an unknown list or one another thread holds.
int32_t unlock_list(const char* name);
// 1 when the calling thread holds the list's lock.
int list_locked_by_caller(const char* name);
