/*
 * Reduces a name taken from a message to its last path component, trims blanks around it and then
 * runs the checks on what is left. The result is copied to out only after the last check; until
 * then out holds an empty string.
 */
#include "mailcore/store/enclosures/enclosure_names.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

bool is_device_name(const std::string& name) {
    // The device is what stands before the first dot, trailing blanks ignored.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    for (const char* device : devices)
        if (lstrcmpiA(stem.c_str(), device) == 0) return true;
    // Only a stem of exactly four characters counts, so COM1.txt is refused while COM10 and COM0
    // pass.
    if (stem.size() == 4 && (_strnicmp(stem.c_str(), "COM", 3) == 0 || _strnicmp(stem.c_str(), "LPT", 3) == 0) &&
        stem[3] >= '1' && stem[3] <= '9')
        return true;
    return false;
}

}  // namespace

int safe_enclosure_name(char* out, size_t size, const char* value) {
    if (size) out[0] = '\0';
    if (!value || size < 2) return 0;
    const char* last = value;
    for (const char* at = value; *at; ++at)
        if (*at == '\\' || *at == '/') last = at + 1;
    std::string name = last;
    size_t start = name.find_first_not_of(" \t");
    name = start == std::string::npos ? "" : name.substr(start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
        name.pop_back();
    // size includes the terminator: with size 64 a name of 63 characters fits, and one of 64 is
    // refused, not cut.
    if (name.empty() || name.size() >= size) return 0;
    if (name.find_first_not_of('.') == std::string::npos) return 0;  // ".", "..", "..."
    // Read as unsigned, so characters above 127 do not turn negative and fall under the test for
    // control characters.
    for (unsigned char c : name)
        if (c < 32 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return 0;
    if (is_device_name(name)) return 0;
    memcpy(out, name.c_str(), name.size() + 1);
    return 1;
}
