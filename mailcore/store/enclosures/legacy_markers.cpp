/*
 * Recognises both openings from the very start of the line, so leading blanks make either test
 * fail.
 */
#include "mailcore/store/enclosures/legacy_markers.h"

#include <cstring>

bool is_uuencode_begin_line(const char* line, const char** name_out) {
    if (strncmp(line, "begin ", 6) != 0) return false;
    const char* at = line + 6;
    while (*at == ' ') ++at;
    if (*at < '0' || *at > '9') return false;
    while (*at && *at != ' ') ++at;  // the mode field
    while (*at == ' ') ++at;
    // Points into line itself, so it keeps any line break.
    if (name_out) *name_out = at;
    return true;
}

bool is_binhex_marker_line(const char* line) {
    return _strnicmp(line, "(THIS FILE MUST BE CONVERTED WITH BINHEX", 40) == 0;
}
