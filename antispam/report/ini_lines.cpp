/*
 * Reads one section of an INI file into an ordered list of pairs, and writes such a list back as
 * the whole file. Keys and section names match without regard to case, and the order of the pairs
 * in memory becomes the order of lines on disk. A caller normally reads a section, changes it
 * through Set and writes it back.
 */
#include "antispam/report/ini_lines.h"

#include <windows.h>

#include <cstdlib>

#include "antispam/lib/line_list.h"
#include "antispam/lib/text_utils.h"

namespace skorvel {

namespace {

bool same_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

}  // namespace

const std::string* TIniSection::Find(const std::string& key) const {
    for (const auto& [k, v] : values)
        if (same_nocase(k, key)) return &v;
    return nullptr;
}

// A known key keeps its place and its first spelling; a new one goes to the end, so rewriting does
// not reorder the file.
void TIniSection::Set(const std::string& key, const std::string& value) {
    for (auto& [k, v] : values)
        if (same_nocase(k, key)) {
            v = value;
            return;
        }
    values.emplace_back(key, value);
}

TIniSection ReadIniSection(const std::string& path, const std::string& section) {
    TIniSection result;
    result.name = section;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return result;
    TMyStringList lines;
    lines.LoadFromFile(path);
    bool inside = false;
    for (const auto& raw : lines) {
        const std::string line = TrimWhitespace(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            // The test for ']' comes first because a lone "[" would make size() - 2 wrap around.
            // For "[flags]" the 5 characters from index 1 are compared.
            inside = line.back() == ']' && same_nocase(line.substr(1, line.size() - 2), section);
            continue;
        }
        if (!inside || line.find('=') == std::string::npos) continue;
        const std::string key = TrimWhitespace(TextBefore(line, "="));
        // The first of duplicate keys wins, even when the section appears twice.
        if (!result.Find(key)) result.values.emplace_back(key, TrimWhitespace(TextAfter(line, "=")));
    }
    return result;
}

void WriteIniSection(const std::string& path, const TIniSection& section, TMyStringList::TSaveMode mode) {
    TMyStringList lines;
    lines.Add("[" + section.name + "]");
    for (const auto& [k, v] : section.values) lines.Add(k + "=" + v);
    lines.SaveToFile(path, mode);
}

long long IniNumber(const TIniSection& section, const std::string& key) {
    const std::string* value = section.Find(key);
    if (!value || value->empty()) return 0;
    char* end = nullptr;
    long long n = std::strtoll(value->c_str(), &end, 10);
    // The whole value must be a number: "12" gives 12, "12x" gives 0.
    return (end && *end == '\0') ? n : 0;
}

}  // namespace skorvel
