// PHP's php.ini read and changed as text, the way PHP reads it: sections in
// brackets, "key = value" lines, ";" starts a comment; sections and keys
// match without regard to case, and one pair of double quotes around a value
// is not part of it. Every line the panel does not change stays byte for
// byte; a changed line keeps its key and the blanks around its "=".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace panel {

class PhpIni {
public:
    PhpIni() = default;
    // The file's bytes; a missing file is an empty one. Throws
    // std::runtime_error naming the file when it cannot be read.
    static PhpIni Load(const std::wstring& path);
    static PhpIni FromText(const std::string& text);
    std::string Text() const;
    // Replaces the file whole (a file beside it, then one rename). Throws
    // std::runtime_error naming the file when it cannot be written.
    void Save(const std::wstring& path) const;

    // The value of the key's first active line in the section; nothing when
    // the key is missing there or only commented out.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Replaces the value of the key's first active line in the section, or
    // adds "key = value" after the section's last setting (the section is
    // added at the end when missing). A value PHP would cut at a ";" is
    // written between double quotes. Throws std::invalid_argument for a
    // value holding a line end, or a double quote PHP could not read back.
    void Set(const std::string& section, const std::string& key, const std::string& value);

    // Whether the key's only lines in the section are commented out ("absent"
    // counts as commented).
    bool IsCommented(const std::string& section, const std::string& key) const;
    // Comments out every active line of the key in the section; or, when the
    // key has none, makes its first commented line in the section active.
    // Lines of other sections and of other keys stay as they are.
    void SetCommented(const std::string& section, const std::string& key, bool commented);

    struct Extension {
        std::string name;  // as written after "extension=", quotes dropped
        bool active;
    };
    // Every extension named on an "extension=" line, active or commented out
    // with a leading ";", once each in the order of first appearance; active
    // when any of its lines is.
    std::vector<Extension> Extensions() const;
    // Switches the extension exactly: off comments out each of its active
    // lines; on makes its first commented line active unless one is active
    // already. No line is added, none of another extension changes.
    void SetExtensionActive(const std::string& name, bool active);

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n" or "" (last line)
    };
    struct KeyLine {
        std::size_t index;
        bool commented;
    };
    std::pair<std::size_t, std::size_t> section_range(const std::string& section) const;
    std::vector<KeyLine> key_lines(const std::string& section, const std::string& key) const;
    std::string line_end() const;

    std::vector<Line> lines_;
};

}  // namespace panel
