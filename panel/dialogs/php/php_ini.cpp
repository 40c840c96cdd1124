/*
 * Holds php.ini as a list of lines, each with the line end it came with, and changes single lines
 * in place, so Text() can join the rest back unchanged. No values are kept beside the text: a
 * lookup takes the bounds from section_range, the matching lines from key_lines and parse, and the
 * value from value_of. Line numbers found this way hold only until a line is inserted. The
 * extension methods go over the whole file without regard to sections. Changes stay in memory
 * until Save is called.
 */
#include "panel/dialogs/php/php_ini.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "panel/core/config_writers/config_file_output.h"

namespace panel {
namespace {

std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool same(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// Text after the "]" is ignored, so "[PHP] ; note" is a header too, and "[ PHP ]" gives the name
// "PHP". A header behind a ";" does not count.
bool is_section_line(const std::string& text, std::string* name = nullptr) {
    const std::string t = trim(text);
    if (t.size() < 2 || t.front() != '[' || t.find(']') == std::string::npos) return false;
    if (name) *name = trim(t.substr(1, t.find(']') - 1));
    return true;
}

// A setting line, active or commented out: ";" signs directly before the
// key (no blank between, so the prose of the file's comments is not taken
// for settings), then the key, then "=".
struct Parsed {
    // Test this first: a prose comment leaves commented true with setting false.
    bool setting = false;
    bool commented = false;
    std::string key;
    std::size_t equals = 0;  // position of "=" in the line
};

// ";extension=curl" gives commented, key "extension" and equals 10, while "; extension=curl" is
// prose because of the blank after the sign.
Parsed parse(const std::string& text) {
    Parsed p;
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return p;
    while (at < text.size() && text[at] == ';') {
        p.commented = true;
        ++at;
    }
    if (at >= text.size() || text[at] == ' ' || text[at] == '\t' || text[at] == '[') return p;
    const std::size_t equals = text.find('=', at);
    if (equals == std::string::npos) return p;
    p.key = trim(text.substr(at, equals - at));
    // In "key ; note = x" the "=" belongs to a trailing comment, so the line sets nothing.
    if (p.key.empty() || p.key.find(';') != std::string::npos) return p;
    p.setting = true;
    p.equals = equals;
    return p;
}

// The value after "=", as PHP takes it: a quoted value up to its closing
// quote, an unquoted one up to a ";" comment, blanks around it removed.
std::string value_of(const std::string& text, std::size_t equals) {
    std::string rest = trim(text.substr(equals + 1));
    if (!rest.empty() && rest[0] == '"') {
        const std::size_t close = rest.find('"', 1);
        // Without a closing quote, everything after the opening one is the value.
        return close == std::string::npos ? rest.substr(1) : rest.substr(1, close - 1);
    }
    return trim(rest.substr(0, rest.find(';')));
}

// The value as it is written after "=".
std::string written_value(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("a php.ini value holds a line end: " + value);
    // A value already inside one pair of quotes goes out as it is. The size test keeps a lone
    // quote, which is its own first and last character, from passing as a pair.
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
                        value.find('"', 1) == value.size() - 1;
    if (quoted) return value;
    if (value.find('"') != std::string::npos)
        throw std::invalid_argument("PHP cannot read back a php.ini value holding a double quote: " + value);
    // The value a;b is written as "a;b" in quotes, and value_of gives a;b back. An expression such
    // as E_ALL & ~E_NOTICE holds none of these characters and stays bare, which PHP needs to
    // evaluate it.
    if (value.find_first_of(";={}[]?") != std::string::npos) return "\"" + value + "\"";
    return value;
}

}  // namespace

PhpIni PhpIni::Load(const std::wstring& path) {
    // Only a missing file counts as empty. A missing folder reports ERROR_PATH_NOT_FOUND and goes
    // on to read_config_file like other failures.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return FromText(read_config_file(path));
}

PhpIni PhpIni::FromText(const std::string& text) {
    PhpIni ini;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        Line line;
        if (newline == std::string::npos) {
            line.text = text.substr(start);
            start = text.size();
        } else {
            line.text = text.substr(start, newline - start);
            line.end = "\n";
            // The "\r" moves into the line end, so the parsing above does not meet it, and a file
            // with mixed line ends still comes back as it was.
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
            start = newline + 1;
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

std::string PhpIni::Text() const {
    std::string out;
    for (const Line& line : lines_) out += line.text + line.end;
    return out;
}

void PhpIni::Save(const std::wstring& path) const { write_config_file(path, Text()); }

// Added lines take the first line end found in the file; a file without one gets "\r\n".
std::string PhpIni::line_end() const {
    for (const Line& line : lines_)
        if (!line.end.empty()) return line.end;
    return "\r\n";
}

// The range is half open and starts after the header: for the lines "[PHP]", "a=1", "", "[Date]"
// the section PHP gives {1, 3}. A missing section gives npos as first, which callers must test.
// When a section name occurs twice, only its first block is seen.
std::pair<std::size_t, std::size_t> PhpIni::section_range(const std::string& section) const {
    std::size_t first = std::string::npos;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string name;
        if (!is_section_line(lines_[i].text, &name)) continue;
        if (first != std::string::npos) return {first, i};
        if (same(name, section)) first = i + 1;
    }
    return {first, lines_.size()};
}

std::vector<PhpIni::KeyLine> PhpIni::key_lines(const std::string& section, const std::string& key) const {
    std::vector<KeyLine> out;
    const auto [first, last] = section_range(section);
    if (first == std::string::npos) return out;
    for (std::size_t i = first; i < last; ++i) {
        const Parsed p = parse(lines_[i].text);
        if (p.setting && same(p.key, key)) out.push_back({i, p.commented});
    }
    return out;
}

// "key =" gives an empty string, not nullopt, so an empty setting can be told from a missing one.
std::optional<std::string> PhpIni::Get(const std::string& section, const std::string& key) const {
    for (const KeyLine& k : key_lines(section, key))
        if (!k.commented) return value_of(lines_[k.index].text, parse(lines_[k.index].text).equals);
    return std::nullopt;
}

void PhpIni::Set(const std::string& section, const std::string& key, const std::string& value) {
    // Checked before anything is touched, so a refused value leaves the lines as they were.
    const std::string written = written_value(value);
    for (const KeyLine& k : key_lines(section, key)) {
        if (k.commented) continue;
        std::string& text = lines_[k.index].text;
        // keep ends up behind the "=" and its blanks. From "memory_limit = 128M ; note" the head
        // "memory_limit = " stays, and all that follows, the note included, gives way to the new
        // value.
        std::size_t keep = parse(text).equals + 1;
        while (keep < text.size() && (text[keep] == ' ' || text[keep] == '\t')) ++keep;
        std::string head = text.substr(0, keep);
        // "key =" with nothing after it gets the blank its "=" has before.
        const std::size_t equals = parse(text).equals;
        if (keep == equals + 1 && equals > 0 && (text[equals - 1] == ' ' || text[equals - 1] == '\t') && !written.empty())
            head += ' ';
        text = head + written;
        return;
    }
    // Reached when the key has no active line. Commented ones are left alone, and a new line is
    // added to the section.
    const std::string end = line_end();
    auto [first, last] = section_range(section);
    if (first == std::string::npos) {
        // Without a line end here the new header would be joined to the file's last line.
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
        lines_.push_back({"[" + section + "]", end});
        first = last = lines_.size();
    }
    // After the section's last non-blank line, so the blank lines that part
    // it from the next section stay there.
    std::size_t at = last;
    while (at > first && trim(lines_[at - 1].text).empty()) --at;
    // The same care for a section that ends the file without a line end. at is never below first,
    // so the new line cannot land above its own header.
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{key + " = " + written, end});
}

// A key with an empty value is active, since Get then returns an empty string.
bool PhpIni::IsCommented(const std::string& section, const std::string& key) const { return !Get(section, key); }

void PhpIni::SetCommented(const std::string& section, const std::string& key, bool commented) {
    const std::vector<KeyLine> found = key_lines(section, key);
    if (commented) {
        for (const KeyLine& k : found)
            if (!k.commented) lines_[k.index].text.insert(0, ";");
        return;
    }
    // A key that is active already keeps its lines, so no second active line arises.
    if (std::any_of(found.begin(), found.end(), [](const KeyLine& k) { return !k.commented; })) return;
    for (const KeyLine& k : found) {
        std::string& text = lines_[k.index].text;
        // Strips the whole run of signs, so ";;key=1" becomes "key=1". A key was found on the
        // line, so there is a character to stop at.
        const std::size_t at = text.find_first_not_of(" \t;");
        text.erase(0, at);
        return;
    }
}

namespace {

// The extension named on the line, when it is an "extension=" line.
std::optional<std::pair<std::string, bool>> extension_line(const std::string& text) {
    const Parsed p = parse(text);
    // The whole key is compared, so "zend_extension" lines are left out.
    if (!p.setting || !same(p.key, "extension")) return std::nullopt;
    const std::string name = value_of(text, p.equals);
    if (name.empty()) return std::nullopt;
    return std::make_pair(name, !p.commented);
}

}  // namespace

std::vector<PhpIni::Extension> PhpIni::Extensions() const {
    std::vector<Extension> out;
    for (const Line& line : lines_) {
        const auto found = extension_line(line.text);
        if (!found) continue;
        auto known = std::find_if(out.begin(), out.end(), [&](const Extension& e) { return same(e.name, found->first); });
        if (known == out.end())
            out.push_back({found->first, found->second});
        else
            known->active = known->active || found->second;
    }
    return out;
}

void PhpIni::SetExtensionActive(const std::string& name, bool active) {
    std::vector<std::pair<std::size_t, bool>> lines;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto found = extension_line(lines_[i].text);
        // The name must match the value in full: "curl" does not find "php_curl.dll". Callers pass
        // names as Extensions() gives them.
        if (found && same(found->first, name)) lines.push_back({i, found->second});
    }
    if (!active) {
        for (const auto& [index, is_active] : lines)
            if (is_active) lines_[index].text.insert(0, ";");
        return;
    }
    if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.second; })) return;
    // An extension without a line in the file is silently passed over.
    if (!lines.empty()) {
        std::string& text = lines_[lines.front().first].text;
        text.erase(0, text.find_first_not_of(" \t;"));
    }
}

}  // namespace panel
