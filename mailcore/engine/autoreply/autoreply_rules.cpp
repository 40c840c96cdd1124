/*
 * Turns the lines of AREPLY.CFG into rules and picks the reply text for a given local time. The
 * selection opens the configuration, reads one rule after another and stops at the first that both
 * applies and names a plain file, so the order of lines in the file sets their priority. AREPLY.ZF
 * is considered only when no configuration exists. The reader leaves its output untouched until a
 * line has proved usable, and nothing is shared between calls.
 */
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/autoreply/autoreply.h"
#include "mailcore/engine/text/fields.h"

namespace {

constexpr int kRuleLineSize = 256;
// Indexed by kind. Kind 1, for example, has weekday, start, end and file, hence 4.
constexpr int kFieldCounts[] = {3, 4, 5, 4, 5};  // fields after the kind, up to the file

// Keeps a rule inside the mailbox directory: separators and the drive colon are refused, as are
// "." and "..". The reader does not apply this; find_autoreply_text_at does.
bool is_plain_file_name(const char* name) {
    if (!*name || std::strpbrk(name, "\\/:")) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

}  // namespace

int read_autoreply_rule(FILE* stream, autoreply_rule* rule_out) {
    char line[kRuleLineSize + 2];
    while (stream && std::fgets(line, sizeof line, stream)) {
        size_t length = std::strcspn(line, "\r\n");
        // The buffer holds 256 characters, a line break and the terminator. If 257 characters
        // arrive without a break, the line is over the limit.
        bool cut = line[length] == '\0' && length == sizeof line - 1;
        line[length] = '\0';
        if (cut) {  // a line over the limit is no rule: skip the rest of it
            int c;
            while ((c = std::fgetc(stream)) != EOF && c != '\n') {
            }
            continue;
        }
        const char* text = line;
        while (*text == ' ' || *text == '\t') ++text;
        if (!*text || *text == '#' || *text == ';' || *text == '*') continue;

        // Seven is the longest form: the kind, five fields up to the file, and the template flag.
        char fields[7][kRuleLineSize + 2];
        int count = 0, position = 0;
        while (count < 7) {
            int next = next_quoted_field(text, ",", nullptr, fields[count], sizeof fields[count], position);
            if (next <= 0) break;
            position = next;
            ++count;
        }
        autoreply_rule rule{};
        rule.kind = std::atoi(fields[0]);
        if (count < 1 || rule.kind < 0 || rule.kind > 4) continue;
        int needed = kFieldCounts[rule.kind];
        if (count < needed + 1) continue;
        // Maps the numeric fields to their members in the order the kind writes them, so one loop
        // can fill them all.
        int32_t* numbers[5] = {};
        switch (rule.kind) {
        case 0: numbers[0] = &rule.start; numbers[1] = &rule.end; break;
        case 1: numbers[0] = &rule.weekday; numbers[1] = &rule.start; numbers[2] = &rule.end; break;
        case 2:
            numbers[0] = &rule.weekday; numbers[1] = &rule.occurrence; numbers[2] = &rule.start;
            numbers[3] = &rule.end;
            break;
        case 3: numbers[0] = &rule.month; numbers[1] = &rule.start; numbers[2] = &rule.end; break;
        case 4:
            numbers[0] = &rule.first_date; numbers[1] = &rule.last_date; numbers[2] = &rule.start;
            numbers[3] = &rule.end;
            break;
        }
        // The last needed field is the file, not a number. For kind 1, fields 1 to 3 go to
        // weekday, start and end, field 4 is the file and field 5 the optional flag.
        for (int i = 0; i < needed - 1; ++i) *numbers[i] = std::atoi(fields[1 + i]);
        const char* file = fields[needed];
        while (*file == ' ' || *file == '\t') ++file;
        if (!*file) continue;
        std::snprintf(rule.file, sizeof rule.file, "%s", file);
        // trailing blanks of an unquoted name are not part of it
        for (size_t n = std::strlen(rule.file); n && (rule.file[n - 1] == ' ' || rule.file[n - 1] == '\t'); --n)
            rule.file[n - 1] = '\0';
        if (count > needed + 1) rule.is_template = std::atoi(fields[needed + 1]) != 0;
        // atoi gives 0 for text that is no number, so a date range with an unreadable end is
        // dropped.
        if (rule.kind == 4 && (!rule.first_date || !rule.last_date)) continue;
        *rule_out = rule;
        return 1;
    }
    return 0;
}

int autoreply_rule_applies(const autoreply_rule& rule, const SYSTEMTIME& now) {
    int time = now.wHour * 100 + now.wMinute;
    // The start is included, the end is not: with 900 and 1700, 9:00 applies and 17:00 does not.
    // An end of 2400 takes in the last minute, 2359.
    if (time < rule.start || time >= rule.end) return 0;
    switch (rule.kind) {
    case 0: return 1;
    case 1: return now.wDayOfWeek == rule.weekday;
    // Days 1 to 7 are the first occurrence, 8 to 14 the second; day 15 gives 14 / 7 + 1 = 3.
    case 2: return now.wDayOfWeek == rule.weekday && (now.wDay - 1) / 7 + 1 == rule.occurrence;
    case 3: return now.wMonth == rule.month;
    case 4: {
        // With the year first, comparing the integers compares the dates.
        int32_t today = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
        return rule.first_date <= today && today <= rule.last_date;
    }
    default: return 0;
    }
}

int find_autoreply_text_at(const char* directory, char* path_out, size_t size, const SYSTEMTIME& now) {
    if (!directory || !path_out || !size) return 0;
    path_out[0] = '\0';
    char config[MAX_PATH];
    std::snprintf(config, sizeof config, "%s\\AREPLY.CFG", directory);
    FILE* rules = std::fopen(config, "rt");
    if (!rules) {
        // Falling back to AREPLY.ZF here would send a reply at times the rules may exclude.
        if (GetFileAttributesA(config) != INVALID_FILE_ATTRIBUTES) return 0;  // there, but unreadable
        std::snprintf(path_out, size, "%s\\AREPLY.ZF", directory);
        if (GetFileAttributesA(path_out) != INVALID_FILE_ATTRIBUTES) return 1;
        path_out[0] = '\0';
        return 0;
    }
    autoreply_rule rule;
    int found = 0;
    while (read_autoreply_rule(rules, &rule)) {
        if (!autoreply_rule_applies(rule, now)) continue;
        if (!is_plain_file_name(rule.file)) continue;  // only files of the mailbox itself
        // The file's existence is not checked here; send_autoreply does that for plain text, and a
        // template must open when it is expanded.
        std::snprintf(path_out, size, "%s\\%s", directory, rule.file);
        found = rule.is_template ? 2 : 1;
        break;
    }
    std::fclose(rules);
    return found;
}

int find_autoreply_text(const char* directory, char* path_out, size_t size) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return find_autoreply_text_at(directory, path_out, size, now);
}
