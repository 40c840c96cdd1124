// The database server's my.ini read and changed as text: keys of a section
// are found as the server finds its options (case, "-" and "_" alike, a
// "loose-" prefix or none);
// every line the panel does not change stays byte for byte, and the file is
// replaced whole (a file beside it, then one rename).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace panel {

class MyIni {
public:
    // Reads the file; a missing file is an empty one. Throws
    // std::runtime_error naming the file when it cannot be read.
    explicit MyIni(std::wstring path);

    // The value of the key's first line in the section (blanks around it
    // removed); nothing when there is none.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Replaces the value of the key's first line, or adds "key=value" at
    // the end of the section (which is added when missing). Throws
    // std::invalid_argument for a value holding a line end.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes the key's lines from the section (the server's default then holds).
    void Remove(const std::string& section, const std::string& key);
    // Throws std::runtime_error naming the file when it cannot be written.
    void Save() const;

    const std::wstring& path() const { return path_; }

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n" or "" (last line)
    };
    // The lines of the section: [first, last) ; first == npos when missing.
    std::pair<std::size_t, std::size_t> section_range(const std::string& section) const;

    std::wstring path_;
    std::vector<Line> lines_;
};

// The name to give a key on a new line: "loose-" and the key for options
// today's servers no longer know (older ones still read them), the key
// itself otherwise. A line of the file keeps the name it has.
std::string MyIniKeyToWrite(const std::string& key);

}  // namespace panel
