#include "mailcore/engine/random/core_random.h"

#include <windows.h>

namespace {
uint32_t g_state = 1;

CRITICAL_SECTION* random_lock() {
    static CRITICAL_SECTION* lock = [] {
        static CRITICAL_SECTION section;
        InitializeCriticalSection(&section);
        return &section;
    }();
    return lock;
}
}  // namespace

void seed_random(uint32_t seed) {
    EnterCriticalSection(random_lock());
    g_state = seed;
    LeaveCriticalSection(random_lock());
}

void seed_random_from_clock() { seed_random(GetTickCount()); }

int next_random() {
    EnterCriticalSection(random_lock());
    g_state = g_state * 22695477u + 1u;
    int value = static_cast<int>((g_state >> 16) & 0x7FFF);
    LeaveCriticalSection(random_lock());
    return value;
}

unsigned random_below(unsigned n) {
    return static_cast<unsigned>((static_cast<uint32_t>(n) * static_cast<uint32_t>(next_random())) >> 15);
}
