// The refusal rules the configuration writers share: a value from the
// settings must stay one value of one line of the file it goes into. A value
// that could end its line, its quotes or its block is refused with a message
// naming the setting, and nothing is written.
#pragma once

#include <stdexcept>
#include <string>

namespace panel {

class ConfigValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a value may hold besides ordinary text.
enum class ValueShape {
    Quoted,     // written between double quotes: no quote, no line end
    Word,       // written as one bare word: no blank either, no '<' or '>'
    Words,      // written bare after a directive name: blanks allowed, no '<' or '>'
    Name,       // a Word that may not be empty (a server name)
    Number,     // a whole number of digits, not empty (ports, seconds, counts)
};

// Throws ConfigValueError naming the setting and its value, and why it is
// refused: the text of why_id in the panel's language (why_english without
// the language files), %1 in it replaced by insert.
[[noreturn]] void RefuseConfigValue(const std::string& setting, const std::string& value, const wchar_t* why_id,
                                    const wchar_t* why_english, const std::string& insert = {});

// Throws ConfigValueError "<setting>: ..." when value does not fit shape.
// CR, LF and NUL are refused in every shape.
void check_config_value(const std::string& setting, const std::string& value, ValueShape shape);

// Free lines of directives inside a block (a host's further directives):
// every section they open ("<Directory ...>") they close again, they close
// none they did not open, and they neither open nor close a <VirtualHost>.
// Throws ConfigValueError naming the setting otherwise.
void check_directive_lines(const std::string& setting, const std::string& text);

}  // namespace panel
