// Random bytes from the system's cryptographic source, for what must not be
// guessed (confirmation ids, generated passwords); the core's own generator
// (core_random.h) serves only names and ids that need no secrecy.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 with size random bytes in out, 0 when the source failed.
int secure_random_bytes(void* out, size_t size);
// 0 to n - 1, every value equally likely; n must be at least 1. Falls back to
// nothing: 0 (with *ok false) when the source failed.
uint32_t secure_random_below(uint32_t n, bool* ok);
