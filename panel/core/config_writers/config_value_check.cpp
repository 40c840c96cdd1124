#include "panel/core/config_writers/config_value_check.h"

namespace panel {

namespace {

[[noreturn]] void refuse(const std::string& setting, const std::string& value, const char* why) {
    throw ConfigValueError("The setting " + setting + " (\"" + value.substr(0, 60) + "\") " + why +
                           "; nothing was written.");
}

}  // namespace

void check_config_value(const std::string& setting, const std::string& value, ValueShape shape) {
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') refuse(setting, value, "holds a line break");
        if (c == '"') refuse(setting, value, "holds a double quote");
        if (shape == ValueShape::Quoted) continue;
        if (c == '<' || c == '>') refuse(setting, value, "holds '<' or '>'");
        if (shape == ValueShape::Word && (c == ' ' || c == '\t')) refuse(setting, value, "holds a blank");
    }
}

}  // namespace panel
