#include "mailcore/engine/files/directory_path.h"

#include <windows.h>

#include <cctype>
#include <cstring>

namespace {
bool is_separator(char c) { return c == '\\' || c == '/'; }

// Length of the part that is not created, or -1 for a server without share.
int prefix_length(const char* path) {
    if (is_separator(path[0]) && is_separator(path[1])) {
        const char* server_end = path + 2;
        while (*server_end && !is_separator(*server_end)) ++server_end;
        if (!*server_end) return -1;
        const char* share_end = server_end + 1;
        while (*share_end && !is_separator(*share_end)) ++share_end;
        if (share_end == server_end + 1) return -1;
        return static_cast<int>(share_end - path) + (*share_end ? 1 : 0);
    }
    if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return is_separator(path[2]) ? 3 : 2;
    return is_separator(path[0]) ? 1 : 0;
}
}  // namespace

int create_directory_path(const char* path) {
    if (!path) return 0;
    int prefix = prefix_length(path);
    if (prefix < 0) return 0;
    size_t length = strlen(path);
    char built[MAX_PATH];
    if (length + 2 >= sizeof built) return 0;
    memcpy(built, path, prefix);
    size_t at = prefix;
    const char* p = path + prefix;
    while (*p) {
        while (is_separator(*p)) ++p;
        if (!*p) break;
        while (*p && !is_separator(*p)) built[at++] = *p++;
        built[at] = '\0';
        // An existing level is fine; anything else in the way (a file, no
        // right to create, no such drive) is a failure.
        if (!CreateDirectoryA(built, nullptr)) {
            DWORD attributes = GetFileAttributesA(built);
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
        }
        built[at++] = '\\';
    }
    return 1;
}
