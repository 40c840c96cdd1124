// Reading the value of a MIME header field: its first fields (type and
// subtype, disposition) and its name=value parameters.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline bool is_mime_blank(char c) { return c == ' ' || c == '\t'; }

// The text without leading and trailing blanks, tabs, CR and LF.
inline std::string mime_trimmed(const std::string& text) {
    size_t start = 0, end = text.size();
    auto white = [](char c) { return is_mime_blank(c) || c == '\r' || c == '\n'; };
    while (start < end && white(text[start])) ++start;
    while (end > start && white(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// The next field of value from position, ended by any of the delimiters.
inline std::string mime_next_token(const std::string& value, size_t& position, const char* delimiters) {
    while (position < value.size() && std::strchr(delimiters, value[position])) ++position;
    size_t start = position;
    while (position < value.size() && !std::strchr(delimiters, value[position])) ++position;
    return value.substr(start, position - start);
}

// Calls take(name, value) for each name=value parameter after the first ';';
// a quoted value loses its quotes, a backslash makes the next character
// literal.
template <typename Take>
void for_each_mime_parameter(const std::string& value, Take take) {
    size_t at = value.find(';');
    while (at != std::string::npos && at < value.size()) {
        ++at;
        size_t equals = value.find('=', at);
        size_t semicolon = value.find(';', at);
        if (equals == std::string::npos) break;
        if (semicolon != std::string::npos && semicolon < equals) {
            at = semicolon;
            continue;
        }
        std::string name = mime_trimmed(value.substr(at, equals - at));
        size_t v = equals + 1;
        while (v < value.size() && is_mime_blank(value[v])) ++v;
        std::string text;
        if (v < value.size() && value[v] == '"') {
            for (++v; v < value.size() && value[v] != '"'; ++v) {
                if (value[v] == '\\' && v + 1 < value.size()) ++v;
                text += value[v];
            }
            at = value.find(';', v);
        } else {
            size_t end = value.find(';', v);
            text = mime_trimmed(value.substr(v, end == std::string::npos ? std::string::npos : end - v));
            at = end;
        }
        take(name, text);
    }
}

inline bool same_ascii_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The parameters of a header value in order, with RFC 2231 applied:
// "name*=charset'language'text" is percent-decoded (the charset and
// language dropped) and the sections "name*0", "name*1*", ... are joined
// into one "name" parameter.
inline std::vector<std::pair<std::string, std::string>> mime_parameters(const std::string& value) {
    std::vector<std::pair<std::string, std::string>> out;
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for_each_mime_parameter(value, [&](const std::string& raw_name, const std::string& raw_text) {
        size_t star = raw_name.find('*');
        if (star == std::string::npos) {
            out.emplace_back(raw_name, raw_text);
            return;
        }
        std::string name = raw_name.substr(0, star);
        // "name*" one encoded value, "name*N" a section, "name*N*" an encoded section.
        std::string section = raw_name.substr(star + 1);
        bool encoded = section.empty() || section.back() == '*';
        if (!section.empty() && section.back() == '*') section.pop_back();
        std::string text = raw_text;
        bool first = section.empty() || section == "0";
        if (encoded && first) {
            size_t quote = text.find('\'');
            size_t second = quote == std::string::npos ? std::string::npos : text.find('\'', quote + 1);
            if (second != std::string::npos) text = text.substr(second + 1);
        }
        if (encoded) {
            std::string decoded;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
                    decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
                    i += 2;
                } else {
                    decoded += text[i];
                }
            }
            text = decoded;
        }
        for (auto& [known, joined] : out) {
            if (!first && same_ascii_nocase(known, name)) {
                joined += text;
                return;
            }
        }
        out.emplace_back(name, text);
    });
    return out;
}
