// The small INI files the daemon writes itself (statistics and schedule):
// one section, key=value lines. They are written whole, keys in a fixed
// order, so that a reader (or a test) sees the same file after the same
// events.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "antispam/lib/line_list.h"

namespace skorvel {

struct TIniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;

    // The value of the key (case ignored) or nullptr.
    const std::string* Find(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
};

// The named section of the file; empty when the file does not exist.
// A file that exists but cannot be read throws.
TIniSection ReadIniSection(const std::string& path, const std::string& section);
// Replaces the file by the one section. Throws when it cannot be written.
void WriteIniSection(const std::string& path, const TIniSection& section,
                     TMyStringList::TSaveMode mode = TMyStringList::TSaveMode::Durable);

// A decimal counter; 0 for a missing or unreadable value.
long long IniNumber(const TIniSection& section, const std::string& key);

}  // namespace skorvel
