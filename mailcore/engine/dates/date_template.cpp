/*
 * Expands "~" codes in a file name template with the parts of a date. expand_date_template takes
 * the current date and hands over to expand_date_template_at, which copies plain characters and
 * cuts the result to fit.
 */
#include "mailcore/engine/dates/date_template.h"

#include <cctype>
#include <cstdio>

namespace {

int day_of_year(const packed_date& date) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
    int year = 1900 + date.year;
    // date.day counts from 1 and the year runs from 1900; the plain test for 4 is right from 1901
    // to 2099. 1 March 2024 gives 59 + 1 + 1 = 61, and "~W" then 61 / 7 = 08.
    return before[month - 1] + date.day + (month > 2 && year % 4 == 0 ? 1 : 0);
}

}  // namespace

char* expand_date_template_at(char* out, int size, const char* template_text, const packed_date& date) {
    if (!out || size <= 0) return out;
    int used = 0;
    auto put = [&](const char* text) {
        for (; *text && used < size - 1; ++text) out[used++] = *text;
    };
    for (const char* p = template_text ? template_text : ""; *p && used < size - 1; ++p) {
        if (*p != '~') {
            out[used++] = *p;
            continue;
        }
        if (!p[1]) break;
        ++p;
        // Stays -1 for an unknown letter, which is then dropped together with its "~".
        int value = -1;
        switch (std::toupper(static_cast<unsigned char>(*p))) {
        case 'D': value = date.day; break;
        case 'M': value = date.month; break;
        case 'W': value = day_of_year(date) / 7; break;
        case 'Y': value = date.year % 100; break;
        default: break;
        }
        if (value >= 0) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%02d", value);
            put(digits);
        }
    }
    out[used] = '\0';
    return out;
}

char* expand_date_template(char* out, int size, const char* template_text) {
    packed_date now{};
    get_packed_date(&now);
    return expand_date_template_at(out, size, template_text, now);
}
