/*
 * Answers the address questions by passing the text to the core's classify_address and reading its
 * code: 1 leads on to the mailbox path, 1 or 2 count as local, -1 as forged. The three public
 * functions share classify, which gives 0 when the core lacks that entry, so such a core yields
 * "no" or an empty path. Nothing is kept between calls.
 */
#include "antispam/checks/core_addresses.h"

#include <array>

#include "antispam/lib/text_utils.h"

namespace skorvel {

namespace {

constexpr std::size_t kCoreBuffer = 256;

// The core fills fixed buffers; one more zero byte than it is told about
// keeps a text that fills its buffer terminated.
struct core_text {
    // Zeroed on construction, so text() gives an empty string when the core writes nothing.
    std::array<char, kCoreBuffer + 1> bytes{};
    std::string text() const { return std::string(bytes.data()); }
};

int32_t classify(const services_table& core, const std::string& address, core_text& user, core_text& host) {
    if (!core.classify_address) return 0;
    return core.classify_address(address.c_str(), user.bytes.data(), host.bytes.data());
}

bool askable(const std::string& address) { return !address.empty() && address.size() <= kMaxCoreAddress; }

}  // namespace

std::string MailboxDirOf(const services_table& core, const std::string& address) {
    if (address.size() > kMaxCoreAddress) return std::string();
    core_text user, host, path;
    if (classify(core, address, user, host) != 1 || !core.get_mailbox_path) return std::string();
    core.get_mailbox_path(path.bytes.data(), user.bytes.data(), host.bytes.data());
    return path.text();
}

bool IsLocalAddress(const services_table& core, const std::string& address) {
    if (!askable(address)) return false;
    core_text user, host;
    const int32_t kind = classify(core, address, user, host);
    return kind == 1 || kind == 2;
}

bool IsFakedLocalAddress(const services_table& core, const std::string& address) {
    // The length limit applies to what AngleAddress returns, not to the text passed in.
    const std::string bare = AngleAddress(address);
    if (!askable(bare)) return false;
    core_text user, host;
    return classify(core, bare, user, host) == -1;
}

}  // namespace skorvel
