/*
 * Decides whether an automatic answer may go out by looking its key up in a set that mirrors a
 * day-stamped file. The first claim of a day loads the file or starts it again; later claims need
 * only the set, and a new key is appended to the file before it enters the set. One lock covers
 * the set, the loaded day and the file.
 */
#include "mailcore/engine/delivery/daily_answers.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "mailcore/engine/paths/core_paths.h"

namespace {

constexpr const char* kRecordName = "DAYREPLY.TOL";
constexpr const char* kDayMark = "#DAY ";

std::mutex lock;
std::set<std::string> answered;  // today's "ADDRESS\tSOURCE" keys, upper-cased
int loaded_day = 0;

int today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // 5 March 2024 becomes 20240305, so 0 is no real day and can stand for "nothing loaded".
    return now.wYear * 10000 + now.wMonth * 100 + now.wDay;
}

std::string key_of(const char* address, const char* source) {
    std::string key = std::string(address) + "\t" + source;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return key;
}

// Reads the record when it is today's; otherwise starts a new one.
bool load(int day, const char* path) {
    answered.clear();
    loaded_day = day;
    FILE* in = std::fopen(path, "rb");
    if (in) {
        char line[1024];
        bool today_file = std::fgets(line, sizeof line, in) && std::strncmp(line, kDayMark, 5) == 0 &&
                          std::atoi(line + 5) == day;
        while (today_file && std::fgets(line, sizeof line, in)) {
            line[std::strcspn(line, "\r\n")] = '\0';
            if (line[0]) answered.insert(line);
        }
        std::fclose(in);
        if (today_file) return true;
    }
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    std::fprintf(out, "%s%d\r\n", kDayMark, day);
    return std::fclose(out) == 0;
}

}  // namespace

int claim_daily_answer(const char* address, const char* source) {
    if (!address || !*address || !source) return 0;
    char path[MAX_PATH];
    if (!base_dir_path(path, sizeof path, kRecordName)) return 0;
    std::lock_guard<std::mutex> hold(lock);
    int day = today();
    if (day != loaded_day && !load(day, path)) {
        // load has already stored the day; taking it back makes the next claim try the file again.
        loaded_day = 0;
        return 0;
    }
    std::string key = key_of(address, source);
    // A key with a line break would be read back as two entries, so it is refused.
    if (key.find_first_of("\r\n") != std::string::npos || answered.count(key)) return 0;
    FILE* out = std::fopen(path, "ab");
    if (!out) return 0;
    bool written = std::fprintf(out, "%s\r\n", key.c_str()) > 0;
    // Buffered output may fail only at the close, so both results decide whether the key was
    // recorded.
    if (std::fclose(out) != 0 || !written) return 0;
    answered.insert(key);
    return 1;
}

void reset_daily_answers() {
    std::lock_guard<std::mutex> hold(lock);
    answered.clear();
    loaded_day = 0;
}
