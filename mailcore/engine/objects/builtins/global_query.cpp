/*
 * Decides whether a definition fits a search text such as "NAME=_FILE,TYPE#IO". The text is split
 * at commas into terms, and one matching term is enough. In a term "=" asks for the whole name or
 * one entry of the type list, while "#" accepts any part of that text. Spaces and tabs around
 * field and value are ignored.
 */
#include "mailcore/engine/objects/builtins/global_query.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "mailcore/engine/objects/type_list.h"

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool same_letter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!same_letter(a[i], b[i])) return false;
    }
    return true;
}

bool contains_nocase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    // An empty part matches at start 0, so "NAME#" accepts every definition.
    for (size_t start = 0; start + part.size() <= text.size(); ++start) {
        if (equal_nocase(text.substr(start, part.size()), part)) return true;
    }
    return false;
}

std::string_view field_text(const char* field, size_t width) { return {field, strnlen(field, width)}; }

bool term_matches(std::string_view term, const oif_definition* definition) {
    size_t op = term.find_first_of("=#");
    if (op == std::string_view::npos) return false;
    std::string_view field = trimmed(term.substr(0, op));
    std::string_view value = trimmed(term.substr(op + 1));
    const bool equals = term[op] == '=';
    if (equal_nocase(field, "NAME")) {
        std::string_view name = field_text(definition->name, sizeof definition->name);
        return equals ? equal_nocase(name, value) : contains_nocase(name, value);
    }
    if (equal_nocase(field, "TYPE")) {
        if (!equals) return contains_nocase(field_text(definition->types, sizeof definition->types), value);
        char wanted[sizeof definition->types] = {};
        // The value must leave room for a terminator, because wanted is handed on as
        // zero-terminated text.
        if (value.size() >= sizeof wanted) return false;
        value.copy(wanted, value.size());
        return type_list_has(definition->types, sizeof definition->types, wanted);
    }
    return false;
}

}  // namespace

// An empty query is one term without an operator and matches nothing. A value cannot contain a
// comma: "TYPE#_FILE,_IO" is read as two terms, and the second fails.
bool global_query_matches(const char* query, const oif_definition* definition) {
    std::string_view rest(query);
    for (;;) {
        size_t comma = rest.find(',');
        if (term_matches(rest.substr(0, comma), definition)) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}
