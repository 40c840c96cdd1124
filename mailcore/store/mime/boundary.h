// Multipart boundary lines.
#pragma once

enum boundary_match : int {
    BOUNDARY_NONE = 0,
    BOUNDARY_SEPARATOR = 1,
    BOUNDARY_CLOSING = 2,
};

// "--" and the boundary exactly (case-sensitive), then the end of the line or
// white space: a separator; then "--" and only white space: the closing line.
// A longer token that merely begins with the boundary is no boundary.
int match_boundary_line(const char* boundary, const char* line);
