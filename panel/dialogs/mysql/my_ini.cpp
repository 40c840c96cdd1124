/*
 * Holds an option file in memory as a list of lines, each split into its text and its own line
 * end, so that joining them again gives back the bytes that were read. Lookups find the section's
 * range first and then compare normalised key names inside it. Changes touch only the list, and
 * nothing reaches the disk until Save writes all lines at once.
 */
#include "panel/dialogs/mysql/my_ini.h"

#include <windows.h>

#include <cctype>
#include <stdexcept>

#include "panel/core/config_writers/config_file_output.h"

namespace panel {
namespace {

// Strips blanks and tabs only, and gives an empty string for text made of nothing else.
std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Option names as the server compares them: "loose-x" is option x, which
// a server that does not know x skips instead of refusing to start.
std::string option_name(const std::string& name) {
    std::string out;
    // Trims, lowers and turns "-" into "_" before the prefix is tested, so " Loose-Key-Buffer"
    // becomes "loose_key_buffer" and then "key_buffer". The cast to unsigned char is needed
    // because std::tolower is undefined for negative values.
    for (char c : trim(name)) out += c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out.rfind("loose_", 0) == 0) out.erase(0, 6);
    return out;
}

bool is_section_line(const std::string& text, std::string* name = nullptr) {
    const std::string t = trim(text);
    // Text behind the closing bracket is ignored, so "[mysqld] # main" still opens section mysqld.
    if (t.size() < 2 || t.front() != '[' || t.find(']') == std::string::npos) return false;
    if (name) *name = trim(t.substr(1, t.find(']') - 1));
    return true;
}

// The key of a "key=value" or bare "key" line; empty for comments and blanks.
std::string line_key(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty() || t[0] == '#' || t[0] == ';' || t[0] == '[') return {};
    return option_name(t.substr(0, t.find('=')));
}

}  // namespace

MyIni::MyIni(std::wstring path) : path_(std::move(path)) {
    // Leaves the list empty; the first Set then creates the section and Save the file. Other
    // lookup errors fall through to the read.
    if (GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) return;
    const std::string text = read_config_file(path_);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        Line line;
        if (newline == std::string::npos) {
            line.text = text.substr(start);
            start = text.size();
        } else {
            line.text = text.substr(start, newline - start);
            line.end = "\n";
            // The carriage return moves from the text into the line end, so that keys and values
            // never carry it.
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
            // A file that ends in a line break gets no extra empty line, as start then equals the
            // size.
            start = newline + 1;
        }
        lines_.push_back(std::move(line));
    }
}

// Finds the first section of that name and stops at the next header or the end of the file. The
// header itself lies outside the range, so an empty section gives first == last, which differs
// from the npos pair of a missing one.
std::pair<std::size_t, std::size_t> MyIni::section_range(const std::string& section) const {
    const std::string wanted = option_name(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string name;
        if (!is_section_line(lines_[i].text, &name) || option_name(name) != wanted) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !is_section_line(lines_[end].text)) ++end;
        return {i + 1, end};
    }
    return {std::string::npos, std::string::npos};
}

std::optional<std::string> MyIni::Get(const std::string& section, const std::string& key) const {
    auto [first, last] = section_range(section);
    if (first == std::string::npos) return std::nullopt;
    const std::string wanted = option_name(key);
    for (std::size_t i = first; i < last; ++i) {
        if (line_key(lines_[i].text) != wanted) continue;
        const std::size_t eq = lines_[i].text.find('=');
        // A bare key yields an empty string, which callers can tell from nullopt for an absent
        // key.
        return eq == std::string::npos ? std::string() : trim(lines_[i].text.substr(eq + 1));
    }
    return std::nullopt;
}

void MyIni::Set(const std::string& section, const std::string& key, const std::string& value) {
    // A line break, "=" or "[" in the key would make the line read back as something else, so this
    // is refused before any line changes.
    if (value.find_first_of("\r\n") != std::string::npos || key.find_first_of("\r\n=[") != std::string::npos)
        throw std::invalid_argument("my.ini: the value of " + key + " would break its line");
    auto [first, last] = section_range(section);
    const std::string wanted = option_name(key);
    // New lines end as the file's lines do.
    const std::string end = !lines_.empty() && lines_.front().end == "\n" ? "\n" : "\r\n";
    if (first == std::string::npos) {
        // A last line without an end would otherwise swallow the new header.
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
        lines_.push_back({"[" + section + "]", end});
        lines_.push_back({key + "=" + value, end});
        return;
    }
    for (std::size_t i = first; i < last; ++i) {
        if (line_key(lines_[i].text) != wanted) continue;
        const std::string& old = lines_[i].text;
        const std::size_t eq = old.find('=');
        // Keeps the key as the file spells it: "Key_Buffer = 16M" set to 32M becomes "Key_Buffer
        // =32M".
        lines_[i].text = (eq == std::string::npos ? old : old.substr(0, eq)) + "=" + value;
        return;
    }
    // After the section's last line that is not blank.
    std::size_t at = last;
    while (at > first && trim(lines_[at - 1].text).empty()) --at;
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{key + "=" + value, at == lines_.size() ? end : end});
}

void MyIni::Remove(const std::string& section, const std::string& key) {
    auto [first, last] = section_range(section);
    if (first == std::string::npos) return;
    const std::string wanted = option_name(key);
    // Runs backwards so that an erase shifts only lines already visited.
    for (std::size_t i = last; i > first; --i)
        if (line_key(lines_[i - 1].text) == wanted) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i - 1));
}

std::string MyIniKeyToWrite(const std::string& key) {
    // Options today's servers no longer know, and refuse to start on.
    for (const char* retired : {"log_slow_queries", "innodb_additional_mem_pool_size"})
        if (option_name(key) == retired) return "loose-" + key;
    return key;
}

void MyIni::Save() const {
    std::string text;
    for (const Line& line : lines_) text += line.text + line.end;
    write_config_file(path_, text);
}

}  // namespace panel
