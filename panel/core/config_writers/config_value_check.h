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
};

// Throws ConfigValueError "<setting>: ..." when value does not fit shape.
// CR, LF and NUL are refused in every shape.
void check_config_value(const std::string& setting, const std::string& value, ValueShape shape);

}  // namespace panel
