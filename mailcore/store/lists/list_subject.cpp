/*
 * Builds the subject line of a list copy from the posting's subject and the list's prefix
 * settings. Earlier copies of the prefix are taken out first, then the reply markers are measured,
 * and the prefix goes in behind them. With the prefix "[x]" and PREFIXING 1, "Re: [x] Hello"
 * becomes "Re: Hello" and then "Re: [x] Hello" again.
 */
#include "mailcore/store/lists/list_subject.h"

#include <cctype>
#include <cstring>

namespace {

constexpr size_t kMarkersMax = 127;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Every occurrence of the needle taken out, left to right, case compared.
std::string without(std::string text, const std::string& needle) {
    // An empty needle would be found at the same position again and again, and the loop below
    // would not end.
    if (needle.empty()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
        out.append(text, from, at - from);
        from = at + needle.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Length of the reply markers at the start of text, blanks between included.
size_t reply_markers_length(const std::string& text) {
    size_t at = 0;
    for (;;) {
        size_t start = at;
        while (start < text.size() && is_blank(text[start])) start++;
        // A marker needs a third character, so a subject of just "Re" is ordinary text, and so is
        // "Report", whose third letter is no mark.
        if (start + 2 >= text.size() || std::toupper(static_cast<unsigned char>(text[start])) != 'R' ||
            std::toupper(static_cast<unsigned char>(text[start + 1])) != 'E')
            return at;
        char mark = text[start + 2];
        if (mark == ' ' || mark == ':') {
            at = start + 3;
        } else if (mark == '[') {
            // For "Re[2]:" the bracket closes at 4, so the marker ends at 6 with its colon;
            // without a closing bracket it ends right after "[".
            size_t close = text.find(']', start + 3);
            if (close == std::string::npos) {
                at = start + 3;
            } else {
                at = close + 1;
                if (at < text.size() && text[at] == ':') at++;
            }
        } else {
            return at;
        }
    }
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string list_copy_subject(const list_definition& list, const char* subject_text) {
    std::string subject = subject_text ? subject_text : "";
    if (list.prefixing == 0) return subject;
    // strnlen stops at the field's size, so a prefix that fills it without a terminator is still
    // read correctly.
    std::string prefix(list.prefix_string, strnlen(list.prefix_string, sizeof list.prefix_string));
    subject = without(subject, list.prefixing == 1 ? prefix + " " : prefix);
    if (list.prefixing != 1) return subject + " " + prefix;
    size_t markers = reply_markers_length(subject);
    if (markers == 0) return prefix + " " + subject;
    std::string rest = subject.substr(markers);
    size_t body = rest.find_first_not_of(" \t");
    rest = body == std::string::npos ? "" : rest.substr(body);
    std::string marker_text = trimmed(subject.substr(0, markers)).substr(0, kMarkersMax);
    return marker_text + " " + prefix + " " + rest;
}
