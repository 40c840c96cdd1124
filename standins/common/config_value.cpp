/*
 * Finds a key in a text file line by line and hands back the rest of that line; the port reader
 * builds on this and turns the text into a number from 1 to 65535.
 */
#include "standins/common/config_value.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace standin {

std::string ConfigValue(const std::wstring& file, const std::string& key) {
    FILE* f = _wfopen(file.c_str(), L"rb");
    if (!f) return {};
    char line[1024];
    std::string found;
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        std::size_t start = s.find_first_not_of(" \t");
        if (start == std::string::npos || s.size() - start < key.size()) continue;
        if (_strnicmp(s.c_str() + start, key.c_str(), key.size()) != 0) continue;
        std::size_t rest = start + key.size();
        // The key has to end at a blank, a tab or '=', so a search for "port" passes over
        // "port_open=1".
        if (rest < s.size() && s[rest] != ' ' && s[rest] != '\t' && s[rest] != '=') continue;
        std::size_t v = s.find_first_not_of(" \t=", rest);
        if (v == std::string::npos) continue;
        std::size_t end = s.find_last_not_of(" \t\r\n");
        found = s.substr(v, end + 1 - v);
        break;
    }
    std::fclose(f);
    return found;
}

int ConfigPort(const std::wstring& file, const std::string& key, int fallback) {
    std::string v = ConfigValue(file, key);
    // "Listen 127.0.0.1:8080" names an address too; the port is after the colon.
    std::size_t colon = v.rfind(':');
    if (colon != std::string::npos) v = v.substr(colon + 1);
    // atoi gives 0 for text that does not start with a number, and the range test then picks
    // fallback, as it does for 70000.
    int port = std::atoi(v.c_str());
    return port > 0 && port < 65536 ? port : fallback;
}

}  // namespace standin
