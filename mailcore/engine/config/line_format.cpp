/*
 * Checks a line format against its key and the one conversion its value needs, before it reaches
 * fprintf.
 */
#include "mailcore/engine/config/line_format.h"

#include <cstring>

#include <strings.h>

int ini_line_format_fits(const char* format, const char* key, char conversion) {
    if (!format || !key) return 0;
    size_t key_length = std::strlen(key);
    if (strncasecmp(format, key, key_length) != 0 || format[key_length] != ':') return 0;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        // Widths and flags fail too: %5d has '5' where 'd' is expected.
        if (p[1] != conversion) return 0;
        ++conversions;
        ++p;
    }
    return conversions == 1;
}
