// The matching engine behind match_pattern and match_pattern_full. Exposed
// so that tests can check the bounded search against the plain exhaustive
// one; the rest of the core uses the functions of match.h.
#pragma once

enum class pattern_dialect { simple, full };

// 1 match, 0 no match. bounded = false runs the exhaustive search without
// remembering what earlier "*" tails and "+" repeats found (for comparison
// only: exponential on some patterns). steps (may be null) receives the
// work done: the "*" tails tried and the "+" repeats scanned.
int run_pattern_match(pattern_dialect dialect, const char* pattern, const char* text,
                      const char** position, int flags, bool bounded, long long* steps = nullptr);
