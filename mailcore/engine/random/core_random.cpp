/*
 * Steps one shared state under a lock, so a seed fixes the sequence of draws, whichever threads
 * take them.
 */
#include "mailcore/engine/random/core_random.h"

#include <windows.h>

#include "mailcore/engine/threads/process_lock.h"

namespace {
uint32_t g_state = 1;

process_lock& random_lock() {
    static process_lock lock;
    return lock;
}
}  // namespace

void seed_random(uint32_t seed) {
    lock_scope guard(random_lock());
    g_state = seed;
}

void seed_random_from_clock() { seed_random(GetTickCount()); }

int next_random() {
    lock_scope guard(random_lock());
    g_state = g_state * 22695477u + 1u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

unsigned random_below(unsigned n) {
    // With n 10 the largest draw, 32767, gives 327670 >> 15 = 9.
    return static_cast<unsigned>((static_cast<uint32_t>(n) * static_cast<uint32_t>(next_random())) >> 15);
}
