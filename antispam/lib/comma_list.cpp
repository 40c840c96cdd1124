/*
 * Splits a settings list in one forward pass: each turn reads one quoted or plain item, then the
 * blanks and at most one comma after it.
 */
#include "antispam/lib/comma_list.h"

#include <algorithm>

namespace skorvel {

namespace {

// The unsigned parameter keeps bytes from 0x80 up from counting as blanks where char is signed.
bool is_separator_blank(unsigned char c) { return c >= 1 && c <= ' '; }

}  // namespace

std::vector<std::string> SplitCommaList(const std::string& text) {
    std::vector<std::string> items;
    // A NUL ends the list, as it ends a C text.
    const std::size_t end = std::min(text.find('\0'), text.size());
    std::size_t at = 0;
    while (at < end && is_separator_blank(text[at])) ++at;
    while (at < end) {
        std::string item;
        if (text[at] == '"') {
            ++at;
            while (at < end) {
                if (text[at] == '"') {
                    if (at + 1 < end && text[at + 1] == '"') {
                        item += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += text[at++];
            }
        } else {
            // Stays empty only when a comma stands here, as for the middle item of "a,,b"; the
            // step over that comma below keeps the loop moving.
            std::size_t start = at;
            while (at < end && static_cast<unsigned char>(text[at]) > ' ' && text[at] != ',') ++at;
            item = text.substr(start, at - start);
        }
        items.push_back(std::move(item));
        while (at < end && is_separator_blank(text[at])) ++at;
        // A comma is optional: "a b" gives two items just as "a,b" does.
        if (at < end && text[at] == ',') {
            if (at + 1 == end) items.emplace_back();
            do {
                ++at;
            } while (at < end && is_separator_blank(text[at]));
        }
    }
    return items;
}

}  // namespace skorvel
