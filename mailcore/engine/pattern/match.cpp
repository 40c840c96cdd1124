/*
 * Offers three entry points over one engine, all with the bounded search; the simple one passes no
 * position or options, and the case-free one goes through the full matcher.
 */
#include "mailcore/engine/pattern/match.h"

#include "mailcore/engine/pattern/match_engine.h"

int match_pattern(const char* pattern, const char* text) {
    return run_pattern_match(pattern_dialect::simple, pattern, text, nullptr, 0, true);
}

int match_pattern_full(const char* pattern, const char* text, const char** position,
                       int flags) {
    return run_pattern_match(pattern_dialect::full, pattern, text, position, flags, true);
}

int match_pattern_nocase(const char* pattern, const char* text) {
    return match_pattern_full(pattern, text, nullptr, PM_NOCASE);
}
