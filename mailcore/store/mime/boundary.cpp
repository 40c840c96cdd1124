/*
 * Classifies a line by what follows "--" and the boundary. For "abc", "--abc" is a separator and
 * "--abc--" the closing line, while "--abcd" and "--abc--x" are neither.
 */
#include "mailcore/store/mime/boundary.h"

#include <cstring>

namespace {
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

int match_boundary_line(const char* boundary, const char* line) {
    // An empty boundary would otherwise match lines such as "-- ".
    if (!boundary || !*boundary || !line || line[0] != '-' || line[1] != '-') return BOUNDARY_NONE;
    size_t length = strlen(boundary);
    if (strncmp(line + 2, boundary, length) != 0) return BOUNDARY_NONE;
    const char* after = line + 2 + length;
    if (!*after || is_white(*after)) return BOUNDARY_SEPARATOR;
    if (after[0] == '-' && after[1] == '-') {
        for (after += 2; *after; ++after)
            if (!is_white(*after)) return BOUNDARY_NONE;
        return BOUNDARY_CLOSING;
    }
    return BOUNDARY_NONE;
}
