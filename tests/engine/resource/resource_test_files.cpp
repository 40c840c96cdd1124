/*
 * Locates files beside the running executable and copies resource items into strings, so that a
 * test holds no block it has to free.
 */
#include "resource_test_files.h"

#include <windows.h>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"

std::string program_folder_file(const std::string& name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // Either slash ends the folder; with neither present, npos + 1 wraps to 0 and the bare name is
    // returned.
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

std::string item_bytes(int item, unsigned type, resource_file* file) {
    unsigned length = 0;
    void* block = load_resource_item(item, type, file, &length);
    if (!block) return "<null>";
    std::string bytes(static_cast<char*>(block), length);
    tracked_free(block);
    return bytes;
}
