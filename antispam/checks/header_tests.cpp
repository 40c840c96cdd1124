/*
 * Pulls sender addresses, a peer address and marker texts out of header lines. The address getters
 * search unfolded headers, since an address may stand on a continuation line, while the two tag
 * tests look at each raw line by itself. Both walks stop at the first empty line, so body text
 * cannot pass for a header.
 */
#include "antispam/checks/header_tests.h"

#include "antispam/lib/comma_list.h"
#include "antispam/lib/mime_part.h"
#include "antispam/lib/text_utils.h"

namespace skorvel {

namespace {

// The first unfolded header whose lower-case form begins with the name.
bool find_unfolded_header(const TMyStringList& lines, const std::string& lowerName, std::string& header) {
    // The loop has no step of its own: it relies on UnfoldHeaderLine to move index past the lines
    // it has read.
    std::size_t index = 0;
    while (index < lines.Count()) {
        std::string line = TKordMimePart::UnfoldHeaderLine(lines, index);
        if (line.empty()) return false;
        if (StartsWith(LowerCase(line), lowerName)) {
            header = std::move(line);
            return true;
        }
    }
    return false;
}

std::string header_address(const TMyStringList& lines, const std::string& lowerName) {
    std::string header;
    if (!find_unfolded_header(lines, lowerName, header)) return std::string();
    // Lowered before the cut, so the address comes back in lower case; HeaderReturnPath does not
    // lower its result.
    const std::string value = TrimWhitespace(TextAfter(LowerCase(header), ":"));
    return TextBefore(AngleAddress(value), " ");
}

// Calls visit(line) for every single header line until it answers true.
template <typename Visit>
bool any_header_line(const TMyStringList& lines, Visit visit) {
    for (const auto& line : lines) {
        if (line.empty()) return false;
        if (visit(std::string(line))) return true;
    }
    return false;
}

}  // namespace

std::string LowerCase(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string HeaderFromAddress(const TMyStringList& lines) { return header_address(lines, "from:"); }

std::string HeaderSenderAddress(const TMyStringList& lines) { return header_address(lines, "sender:"); }

std::string HeaderReturnPath(const TMyStringList& lines) {
    std::string header;
    if (!find_unfolded_header(lines, "return-path:", header)) return std::string();
    std::string value = TextBefore(TextAfter(TextAfter(header, ":"), "<"), ">");
    return AngleAddress(TrimWhitespace(value));
}

std::string ReceivedPeerAddress(const std::string& header) {
    const std::size_t open = header.find(" (");
    if (open == std::string::npos) return std::string();
    const std::size_t close = header.find(')', open + 2);
    const std::string comment =
        TrimWhitespace(std::string_view(header).substr(open + 2, close == std::string::npos ? std::string::npos
                                                                                            : close - open - 2));
    if (IsIPv4Text(comment)) return comment;
    const std::size_t left = comment.find('[');
    // A missing '[' passes its npos on to right, so the single test below covers either bracket
    // missing.
    const std::size_t right = left == std::string::npos ? left : comment.find(']', left);
    if (right == std::string::npos) return std::string();
    const std::string bracketed = TrimWhitespace(std::string_view(comment).substr(left + 1, right - left - 1));
    return IsIPv4Text(bracketed) ? bracketed : std::string();
}

bool HasVirusTag(const TSkorvelSettings& settings, const TMyStringList& lines) {
    if (settings.VirusTag.empty()) return false;
    const std::string tag = LowerCase(settings.VirusTag);
    return any_header_line(lines, [&](const std::string& line) {
        const std::size_t at = LowerCase(line).find(tag);
        // Only the first occurrence is looked at: a line that starts with the tag does not count,
        // even if the tag comes again later in it.
        return at != std::string::npos && at >= 1;
    });
}

bool HasBlockedHeader(const TSkorvelSettings& settings, const TMyStringList& lines) {
    if (settings.BlockTag.empty()) return false;
    const std::vector<std::string> items = SplitCommaList(LowerCase(settings.BlockTag));
    return any_header_line(lines, [&](const std::string& line) {
        const std::string lower = LowerCase(line);
        // Every line begins with the empty text, so an empty item has to be skipped or it would
        // block any message with a header.
        for (const auto& item : items)
            if (!item.empty() && StartsWith(lower, item)) return true;
        return false;
    });
}

}  // namespace skorvel
