// The white and black lists of content control: files of addresses and
// patterns, read again only when they change.
#include <windows.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "mailcore/engine/pattern/match.h"
#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/store/headers/addresses.h"

namespace {

constexpr size_t kLineLimit = 1023;

// One parsed list file, with the write time and size it had when read; a difference in either
// causes a new reading.
struct address_list {
    FILETIME written{};
    DWORD size = 0;
    std::vector<std::string> patterns;
    std::unordered_set<std::string> addresses;  // upper-cased bare addresses
};

std::string upper(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    return out;
}

std::string bare(const std::string& text) {
    char address[1024];
    if (!extract_address(address, text.c_str(), sizeof address)) return "";
    return address;
}

// Sorts each line into one of two stores: with a "*" it is kept whole as a pattern, otherwise its
// bare address goes into the set. The old contents are cleared only once the file is open.
bool load(const char* path, address_list& list) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    list.patterns.clear();
    list.addresses.clear();
    std::string line;
    int c;
    bool more = true;
    while (more) {
        line.clear();
        more = false;
        while ((c = std::fgetc(file)) != EOF) {
            // Any character read, even a lone line break, keeps the outer loop going, so blank
            // lines do not end the list and a last line without a break still counts.
            more = true;
            if (c == '\n') break;
            // Characters past the limit are read but dropped, so the rest of a long line is not
            // taken for a new one.
            if (c != '\r' && line.size() < kLineLimit) line.push_back(static_cast<char>(c));
        }
        if (line.empty()) continue;
        if (line.find('*') != std::string::npos) {
            list.patterns.push_back(line);
        } else {
            std::string address = bare(line);
            if (!address.empty()) list.addresses.insert(upper(address));
        }
    }
    std::fclose(file);
    return true;
}

CRITICAL_SECTION cache_lock_section;

BOOL CALLBACK init_cache_lock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&cache_lock_section);
    return TRUE;
}

CRITICAL_SECTION* cache_lock() {
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    // Lets the first callers arrive on several threads at once and still initialise the section a
    // single time.
    InitOnceExecuteOnce(&once, init_cache_lock, nullptr, nullptr);
    return &cache_lock_section;
}

}  // namespace

int cc_address_listed(const char* list_path, const char* address) {
    if (!list_path || !*list_path || !address || !*address) return 0;
    static std::map<std::string, address_list> cache;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(list_path, GetFileExInfoStandard, &data)) return 0;
    EnterCriticalSection(cache_lock());
    // The key is upper-cased, so spellings of a path that differ only in case share one entry. A
    // new entry has zero time and size, which makes the comparison below load it.
    address_list& list = cache[upper(list_path)];
    bool changed = CompareFileTime(&list.written, &data.ftLastWriteTime) != 0 || list.size != data.nFileSizeLow;
    bool ok = true;
    if (changed) {
        ok = load(list_path, list);
        // A failed reading resets time and size, so the next call tries the file again.
        list.written = ok ? data.ftLastWriteTime : FILETIME{};
        list.size = ok ? data.nFileSizeLow : 0;
    }
    int listed = 0;
    if (ok) {
        // The set is searched for the bare, upper-cased address, while the patterns are tried in
        // file order on the address text as it was passed in.
        std::string wanted = upper(bare(address));
        if (!wanted.empty() && list.addresses.count(wanted)) listed = 1;
        for (size_t i = 0; !listed && i < list.patterns.size(); ++i)
            listed = match_pattern_nocase(list.patterns[i].c_str(), address) ? 1 : 0;
    }
    LeaveCriticalSection(cache_lock());
    return listed;
}
