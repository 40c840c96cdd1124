/*
 * Puts a copy of a file under a chosen name into a folder created just for it, so the name cannot
 * collide. Removal deletes the copy first, because RemoveDirectoryA only takes an empty folder.
 */
#include "mailcore/engine/files/named_copy.h"

#include <windows.h>

#include "mailcore/engine/files/temp_names.h"

named_copy make_named_copy(const char* source, const char* name) {
    named_copy copy;
    char folder[MAX_PATH];
    if (!make_temp_file_name(folder, sizeof folder) || !CreateDirectoryA(folder, nullptr)) return copy;
    std::string path = std::string(folder) + "\\" + name;
    if (!CopyFileA(source, path.c_str(), FALSE)) {
        RemoveDirectoryA(folder);
        return copy;
    }
    copy.folder = folder;
    copy.path = path;
    return copy;
}

void remove_named_copy(const named_copy& copy) {
    if (copy.folder.empty()) return;
    DeleteFileA(copy.path.c_str());
    RemoveDirectoryA(copy.folder.c_str());
}
