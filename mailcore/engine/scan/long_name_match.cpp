/*
 * Tests the last component of the pattern against the long name and, for a name without a dot,
 * tries once more without the final ".*": "MG*.*" takes "MG01" through the stem "MG*".
 */
#include "mailcore/engine/scan/long_name_match.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/scan/dir_scan.h"

bool long_name_matches(const char* pattern, const char* long_name) {
    const char* spec = pattern;
    for (const char* c = pattern; *c; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') spec = c + 1;
    }
    if (!std::strpbrk(spec, "*?")) return true;
    if (match_file_name(spec, long_name)) return true;
    // "NAME.*" also selects "NAME" itself.
    size_t length = std::strlen(spec);
    if (length < 2 || std::strcmp(spec + length - 2, ".*") != 0 || std::strchr(long_name, '.')) return false;
    char stem[260];
    // A shortened stem could match other names, so an overlong one matches nothing.
    if (length - 2 >= sizeof stem) return false;
    std::snprintf(stem, sizeof stem, "%.*s", static_cast<int>(length - 2), spec);
    return match_file_name(stem, long_name) != 0;
}
