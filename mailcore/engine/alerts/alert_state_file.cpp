/*
 * Keeps the time of the last alert check as a "Last:" line in a text file. Reading takes the first
 * such line; writing loads the whole file, changes the lines in memory and passes the full set to
 * replace_text_file.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/alerts/alert_check.h"
#include "mailcore/engine/files/text_file_replace.h"
#include "common/text/case_fold.h"

namespace {

bool is_last_line(const std::string& line) { return compare_text_nocase_n(line.c_str(), "Last:", 5) == 0; }

std::vector<std::string> read_lines(const char* path) {
    std::vector<std::string> lines;
    FILE* file = std::fopen(path, "rb");
    if (!file) return lines;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            // Both CR LF and a bare LF end a line, and neither is kept in the text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // A last line without a newline counts, but the empty rest after a final newline does not, so
    // rewriting adds no blank line.
    if (!line.empty()) lines.push_back(line);
    std::fclose(file);
    return lines;
}

}  // namespace

std::string read_last_alert_check(const char* path) {
    for (const std::string& line : read_lines(path)) {
        if (!is_last_line(line)) continue;
        size_t start = line.find_first_not_of(" \t", 5);
        // At most 79 characters are kept; a "Last:" with only blanks after it reads as "0".
        std::string value = start == std::string::npos ? "" : line.substr(start, 79);
        return value.empty() ? "0" : value;
    }
    return "0";
}

int write_last_alert_check(const char* path, const char* server_time) {
    std::vector<std::string> lines = read_lines(path);
    std::string last = std::string("Last: ") + server_time;
    bool found = false;
    for (std::string& line : lines) {
        if (!is_last_line(line)) continue;
        // Each match is changed, so no older time is left in a duplicate line.
        line = last;
        found = true;
    }
    if (!found) lines.push_back(last);
    return replace_text_file(path, lines);
}
