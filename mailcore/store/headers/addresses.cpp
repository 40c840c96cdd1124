/*
 * Hand-written scanners that take mail header address text apart into caller buffers. One steps
 * through a comma-separated list, one reduces an entry to its bare address, and one finds the name
 * to show for it. The address scanner calls the list scanner to cut its input down to the first
 * entry, while the name scanner reads its text as given. Quotes and parentheses are tracked
 * throughout, because separators inside them are ordinary characters.
 */
#include "mailcore/store/headers/addresses.h"

#include <cstring>
#include <string>

namespace {

constexpr int kMaxAddressText = 511;
constexpr int kMaxListElement = 250;
constexpr int kMaxDisplayText = 1008;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Cuts text to size - 1 characters and always terminates it; a size of zero or less writes
// nothing.
void copy_limited(char* out, const std::string& text, int size) {
    if (size <= 0) return;
    size_t length = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    memcpy(out, text.data(), length);
    out[length] = '\0';
}

void trim_right_white(std::string& text) {
    while (!text.empty() && is_white(text.back())) text.pop_back();
}

}  // namespace

// Returns the position to pass in next, counted from the start of the list: for "a@x, b@y",
// position 0 gives "a@x" and 5, then 5 gives "b@y" and 8. Runs of commas after an element are
// swallowed. The position must lie within the list, and out needs room for kMaxListElement
// characters plus the terminator, as no size is passed.
int next_address_in_list(char* out, const char* list, int position) {
    out[0] = '\0';
    if (!list) return 0;
    const char* at = list + position;
    while (*at == ' ' || *at == '\t') ++at;
    std::string element;
    bool quoted = false;
    int comment = 0, group = 0;
    for (; *at; ++at) {
        char c = *at;
        if (quoted) {
            // The backslash and the character after it are copied together, so an escaped quote
            // does not end the quoted part.
            if (c == '\\' && at[1]) {
                element += c;
                c = *++at;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++comment;
        } else if (c == ')' && comment) {
            --comment;
        } else if (c == '{') {
            // Commas inside braces do not split the list either, so a braced group comes back as
            // one element.
            ++group;
        } else if (c == '}' && group) {
            --group;
        } else if (c == ',' && !comment && !group) {
            break;
        }
        element += c;
        // An element over the limit ends the walk with empty output and 0, the same result as a
        // null list.
        if (static_cast<int>(element.size()) > kMaxListElement) {
            out[0] = '\0';
            return 0;
        }
    }
    while (*at == ',' || is_white(*at)) ++at;
    trim_right_white(element);
    memcpy(out, element.c_str(), element.size() + 1);
    return static_cast<int>(at - list);
}

// Returns 0 for null or overlong text and for an unclosed quote or comment, leaving out empty. A
// result of 1 does not promise an address: blank text also gives 1 with an empty string.
int extract_address(char* out, const char* text, int size) {
    if (size > 0) out[0] = '\0';
    if (!text || size <= 0) return 0;
    while (is_white(*text)) ++text;
    if (static_cast<int>(strlen(text)) > kMaxAddressText) return 0;
    char first[kMaxListElement + 2];
    // Any comma triggers the split, even a quoted one; the list scanner decides whether it
    // separates, so "Doe, J" in quotes stays whole.
    if (strchr(text, ',')) {
        next_address_in_list(first, text, 0);
        text = first;
    }

    // Quoted strings and comments go; the last quoted string is kept in case
    // it was the local part.
    std::string rest, last_quoted;
    for (const char* at = text; *at; ++at) {
        if (*at == '"') {
            std::string quoted = "\"";
            for (++at; *at && *at != '"'; ++at) {
                if (*at == '\\' && at[1]) quoted += *at++;
                quoted += *at;
            }
            if (!*at) return 0;
            last_quoted = quoted + '"';
        } else if (*at == '(') {
            int depth = 1;
            for (++at; *at && depth; ++at) {
                if (*at == '(') ++depth;
                if (*at == ')') --depth;
            }
            if (depth) return 0;
            // The inner loop stopped one past the closing parenthesis; stepping back lets the
            // outer increment land on the right character.
            --at;
        } else {
            rest += *at;
        }
    }

    std::string address;
    size_t open = rest.find('<');
    size_t close = open == std::string::npos ? std::string::npos : rest.find('>', open);
    if (open != std::string::npos && close != std::string::npos) {
        address = rest.substr(open + 1, close - open - 1);
        // Empty brackets are passed on as "<>", which keeps them distinct from no address at all.
        if (address.empty()) address = "<>";
    } else {
        size_t start = 0;
        while (start < rest.size() && is_white(rest[start])) ++start;
        address = rest.substr(start);
    }
    // With "john doe"@x the quoted part was removed and only @x is left, so it is put back in
    // front. A second @ means a route instead, handled below.
    if (!address.empty() && address[0] == '@' && address.find('@', 1) == std::string::npos && !last_quoted.empty())
        address = last_quoted + address;
    trim_right_white(address);
    // A leading route is dropped up to the last colon: @relay:joe@host becomes joe@host.
    if (!address.empty() && address[0] == '@' && address.find('@', 1) != std::string::npos) {
        size_t colon = address.rfind(':');
        if (colon != std::string::npos) address = address.substr(colon + 1);
    }
    copy_limited(out, address, size);
    return 1;
}

// The first pass removes bracketed addresses and stray backslashes. The second takes the first
// quoted string, else the first comment, else what remains: both "Ann" <a@x> and a@x (Ann) give
// Ann, a bare a@x gives itself, and <a@x> gives an empty name.
char* extract_display_name(char* out, const char* text, int size) {
    if (size > 0) out[0] = '\0';
    if (!text || size <= 0) return out;

    std::string plain;
    bool quoted = false, bracket = false;
    for (const char* at = text; *at && static_cast<int>(plain.size()) < kMaxDisplayText; ++at) {
        char c = *at;
        if (quoted) {
            if (c == '\\' && at[1]) {
                // Escapes stay in for now, so the second pass can tell an escaped quote from the
                // closing one before dropping the backslash.
                plain += c;
                c = *++at;
            } else if (c == '"') {
                quoted = false;
            }
            plain += c;
            continue;
        }
        if (bracket) {
            if (c == '>') bracket = false;
            continue;
        }
        if (c == '<') bracket = true;
        else if (c == '"') quoted = true, plain += c;
        else if (c != '\\') plain += c;
    }

    std::string name;
    size_t quote = plain.find('"');
    size_t paren = plain.find('(');
    if (quote != std::string::npos) {
        for (size_t i = quote + 1; i < plain.size() && plain[i] != '"'; ++i) {
            if (plain[i] == '\\' && i + 1 < plain.size()) ++i;
            name += plain[i];
        }
    } else if (paren != std::string::npos) {
        size_t end = plain.find(')', paren);
        // Without a closing parenthesis the name runs to the end of the text.
        name = plain.substr(paren + 1, end == std::string::npos ? std::string::npos : end - paren - 1);
    } else {
        size_t start = 0;
        while (start < plain.size() && (plain[start] == ' ' || plain[start] == '\t')) ++start;
        name = plain.substr(start);
    }
    trim_right_white(name);
    copy_limited(out, name, size);
    return out;
}
