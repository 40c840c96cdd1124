#include "mailcore/ui/users/mailbox_removal.h"

#include <windows.h>

#include <string>

namespace {

// The full, normalised path ("..", "." and "/" resolved), without a
// trailing backslash; "" when it cannot be had.
std::string full_path(const char* path) {
    char out[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof out, out, nullptr);
    if (length == 0 || length >= sizeof out) return "";
    std::string text(out, length);
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return text;
}

bool inside(const std::string& directory, const std::string& root) {
    if (directory.empty() || root.empty() || directory.size() <= root.size()) return false;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, directory.c_str(), static_cast<int>(root.size()),
                       root.c_str(), static_cast<int>(root.size())) != CSTR_EQUAL) {
        return false;
    }
    // Strictly below the root: "<root>\<name>...", never the root itself.
    return root.back() == '\\' || (directory[root.size()] == '\\' && directory.size() > root.size() + 1);
}

}  // namespace

int remove_user_mailbox(const char* directory, const char* root) {
    std::string own = full_path(directory);
    std::string base = full_path(root);
    if (!inside(own, base)) return 0;
    DWORD attributes = GetFileAttributesA(own.c_str());
    // A link (junction or symbolic link) in place of the directory would
    // lead the deletion elsewhere.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return 0;
    }
    WIN32_FIND_DATAA found;
    HANDLE scan = FindFirstFileA((own + "\\*").c_str(), &found);
    if (scan != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::string file = own + "\\" + found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
                SetFileAttributesA(file.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            }
            DeleteFileA(file.c_str());
        } while (FindNextFileA(scan, &found));
        FindClose(scan);
    }
    return RemoveDirectoryA(own.c_str()) ? 1 : 0;
}
