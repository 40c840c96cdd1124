/*
 * Compares IPv4 addresses with network entries by masking both to the entry's leading bits.
 * IpInAcl splits the list and asks IpInNet about the entries in turn, stopping at the first match;
 * IpInNet checks the entry's form, then has IpToInt turn both sides into numbers.
 */
#include "antispam/checks/ip_acl.h"

#include <cstdlib>

#include "antispam/lib/comma_list.h"
#include "antispam/lib/text_utils.h"

namespace skorvel {

namespace {

// A signed decimal; the fallback for anything else (also for overflow).
long long decimal_or(const std::string& text, long long fallback) {
    if (text.empty()) return fallback;
    std::size_t at = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Eighteen digits always fit a long long, so strtoll below cannot overflow; a lone sign is
    // refused too.
    if (at == text.size() || text.size() - at > 18) return fallback;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return fallback;
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

uint32_t IpToInt(const std::string& dotted) {
    std::string rest = dotted;
    uint32_t number = 0;
    for (int part = 0; part < 4; ++part) {
        const std::string field = part < 3 ? CutFieldTrimmed(rest, ".") : TrimSpaces(rest);
        number = number * 256 + static_cast<uint32_t>(decimal_or(field, 0));
    }
    return number;
}

bool IpInNet(const std::string& entry, const std::string& address) {
    const std::size_t slash = entry.find('/');
    long long n = slash == std::string::npos ? 0 : decimal_or(entry.substr(slash + 1), 0);
    // A negative length would leave no network bits and make every address
    // local; it matches nothing, as 0 does.
    if (n <= 0 || !IsIPv4Text(entry.substr(0, slash))) return false;
    if (n > 32) n = 32;
    const int ones = static_cast<int>(n);
    const uint32_t mask = FromBinaryText(std::string(ones, '1') + std::string(32 - ones, '0'));
    return (mask & IpToInt(entry.substr(0, slash))) == (mask & IpToInt(address));
}

bool IpInAcl(const std::string& entries, const std::string& address) {
    for (const auto& entry : SplitCommaList(entries))
        if (IpInNet(entry, address)) return true;
    return false;
}

}  // namespace skorvel
