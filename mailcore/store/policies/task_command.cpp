/*
 * Turns a task's command template into the command line that is started, replacing "~" codes with
 * file paths, date numbers and the name of the examined part. The part name is first cut down to a
 * small set of characters, and both codes that use it read that reduced form. The text grows in a
 * string and is measured once at the end, so the caller gets the full command or an empty one,
 * never a shortened one.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/store/policies/policy_runner.h"

namespace {

// Plain ranges keep the answer independent of the locale. Bytes above 127 fail each test, so a
// two-byte UTF-8 letter becomes "__".
bool part_name_character(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Day of the year / 7, February counted as 29 days in years divisible by 4.
int week_of_year(const SYSTEMTIME& now) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int day = now.wDay;
    // Adds the full months before the current one. For 1 March 2024 that is 1 + 31 + 29 = 61, week
    // 8; 1 January gives 0 and 31 December 52, so two digits suffice.
    for (int m = 1; m < now.wMonth; ++m) day += (m == 2 && now.wYear % 4 == 0) ? 29 : kDays[m - 1];
    return day / 7;
}

}  // namespace

void reduce_part_name(char* out, int size, const char* name) {
    if (size <= 0) return;
    if (!name || !*name) {
        std::snprintf(out, static_cast<size_t>(size), "-");
        return;
    }
    int n = 0;
    // Stops at size - 1 to leave room for the terminator. With the caller's 128 bytes, a name is
    // cut after 127 characters, and an extension beyond that is lost to ~Z as well.
    for (const char* p = name; *p && n < size - 1; ++p)
        out[n++] = part_name_character(static_cast<unsigned char>(*p)) ? *p : '_';
    out[n] = '\0';
    // A name from the mail that began with "-" would reach the program as
    // one of its options. A lone "-" is the mark for a part without a name
    // (and no option to any program).
    if (out[0] == '-' && out[1] != '\0') out[0] = '_';
}

int expand_task_command(char* out, int size, const char* command_template, const char* work_file,
                        const char* report_file, const char* examined_file, const char* message_file,
                        const char* part_name) {
    std::string result;
    // The clock is read once, so the date codes of one command agree even if midnight passes
    // meanwhile.
    SYSTEMTIME now;
    GetLocalTime(&now);
    char reduced[128], number[8];
    reduce_part_name(reduced, sizeof reduced, part_name);
    for (const char* p = command_template; *p; ++p) {
        if (*p != '~') {
            result.push_back(*p);
            continue;
        }
        // Steps onto the code letter, so the loop's own increment moves past it. A lone "~" at the
        // end of the template is dropped.
        char code = *++p;
        if (!code) break;
        if (code >= '0' && code <= '9') {
            result.push_back('~');
            result.push_back(code);
            continue;
        }
        // Lower-case codes work like upper-case ones: 'a' (97) - 32 is 'A' (65).
        switch (code >= 'a' && code <= 'z' ? code - 32 : code) {
            case 'A': result += message_file ? message_file : ""; break;
            case 'X': result += examined_file ? examined_file : ""; break;
            case 'S': result += work_file ? work_file : ""; break;
            case 'R': result += report_file ? report_file : ""; break;
            case 'F': result += reduced; break;
            case 'Z': {
                // Takes the last dot and keeps it: "a.tar.gz" gives ".gz".
                const char* dot = std::strrchr(reduced, '.');
                result += dot ? dot : "-";
                break;
            }
            case 'D': std::snprintf(number, sizeof number, "%02d", now.wDay); result += number; break;
            case 'M': std::snprintf(number, sizeof number, "%02d", now.wMonth); result += number; break;
            case 'Y': std::snprintf(number, sizeof number, "%02d", now.wYear % 100); result += number; break;
            case 'W': std::snprintf(number, sizeof number, "%02d", week_of_year(now)); result += number; break;
            case '~': result.push_back('~'); break;
            // An unknown code disappears together with its "~".
            default: break;
        }
    }
    // Equality already fails because the terminator needs a byte: for a size of 1024, 1023
    // characters fit and 1024 do not.
    if (static_cast<int>(result.size()) >= size) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 1;
}
