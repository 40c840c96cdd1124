/*
 * Reads a port digit by digit, refusing signs and spaces.
 */
#include "panel/dialogs/apache/port_field.h"

namespace panel {

std::optional<int> PortNumber(const std::wstring& text) {
    // Five digits reach 99999 at most, so value cannot overflow; "00080" passes as 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

}  // namespace panel
