// The core's random numbers: one 32-bit linear congruential state, initially
// 1, shared by every thread under its own lock. Used for file names and
// message ids, not for anything secret.
#pragma once

#include <cstdint>

void seed_random(uint32_t seed);
void seed_random_from_clock();
// state = state * 22695477 + 1; bits 16 to 30 of the new state (0 to 32767).
int next_random();
// (n * next_random()) >> 15: 0 to n - 1.
unsigned random_below(unsigned n);
