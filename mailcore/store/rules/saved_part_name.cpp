/*
 * Turns a rule's destination and a part's name into a path and claims that path by creating an
 * empty file. reserve_saved_part_file separates directory and name, sends a name taken from the
 * message through plain_name and stops when usable refuses the result. It then calls create_new
 * for the name and its numbered variants until one is created.
 */
#include "mailcore/store/rules/saved_part_name.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/text/case_fold.h"

namespace {

// The loop counts from 0, the unchanged name, so up to 31 names are tried: the name itself and
// "-1" to "-30".
constexpr int kVariants = 30;

// The last path component, characters Windows refuses in a name replaced,
// trailing dots and blanks removed (Windows would drop them and reach
// another name).
std::string plain_name(const char* text) {
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        // A colon separates too: "C:a.txt" becomes "a.txt", and no stream or drive prefix
        // survives.
        if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
    }
    std::string name;
    for (const char* p = start; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        name.push_back(c < 32 || std::strchr("<>\"|?*", c) ? '_' : static_cast<char>(c));
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

// The dot names can still come from a rule's own path, which does not pass through plain_name.
bool usable(const std::string& name) { return !name.empty() && name != "." && name != ".." && !is_device_file_name(name.c_str()); }

// CREATE_NEW fails when the file exists, so testing for the name and taking it are one step.
HANDLE create_new(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int is_device_file_name(const char* name) {
    std::string base = name;
    // Cut at the first dot, not the last: "nul.tar.gz" is compared as "nul", and "con .txt" as
    // "con" once the blank is gone.
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    while (!base.empty() && (base.back() == ' ')) base.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : kDevices) {
        if (compare_text_nocase(base.c_str(), device) == 0) return 1;
    }
    if (base.size() == 4 && base[3] >= '0' && base[3] <= '9' &&
        (starts_with_nocase(base.c_str(), "COM") || starts_with_nocase(base.c_str(), "LPT")))
        return 1;
    return 0;
}

int reserve_saved_part_file(char* out, size_t size, const char* destination, const char* part_name) {
    std::string directory, name;
    if (destination[0] == '@') {
        directory = destination + 1;
        name = plain_name(part_name ? part_name : "");
    } else {
        std::string path = destination;
        size_t cut = path.find_last_of("\\/:");
        directory = cut == std::string::npos ? "" : path.substr(0, cut + 1);
        name = cut == std::string::npos ? path : path.substr(cut + 1);
    }
    // "@" alone names no directory and is refused; a rule's bare file name is accepted and stays
    // relative.
    if (!usable(name) || (directory.empty() && destination[0] == '@')) return 0;
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/' && directory.back() != ':')
        directory += '\\';
    // Only the last extension is split off: "a.tar.gz" gives "a.tar-1.gz". A leading dot starts no
    // extension, so ".profile" gives ".profile-1".
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int variant = 0; variant <= kVariants; ++variant) {
        std::string path = directory + (variant ? stem + "-" + std::to_string(variant) + extension : name);
        if (path.size() >= size) return 0;
        HANDLE file = create_new(path);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            std::snprintf(out, size, "%s", path.c_str());
            return 1;
        }
        DWORD error = GetLastError();
        // Only a taken name is worth another number. Errors such as a missing directory would
        // repeat for each variant.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 0;
    }
    return 0;
}
