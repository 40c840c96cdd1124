/*
 * Cuts the pattern after its last separator and joins that directory to each name the search
 * returns.
 */
#include "boxmend/folder_patterns.h"

#include <windows.h>

#include <cstring>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/find_files.h"

int for_each_folder_file(const char* pattern, const std::function<bool(const char* path, const char* name)>& visit) {
    char directory[MAX_PATH] = "";
    size_t cut = 0;
    // For C:\MAIL\*.ZFM the last separator is at position 7, so cut is 8 and directory becomes
    // C:\MAIL\.
    for (size_t i = 0; pattern[i]; ++i)
        if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':') cut = i + 1;
    if (cut >= sizeof directory) return 0;
    memcpy(directory, pattern, cut);
    directory[cut] = '\0';

    find_record record;
    int visited = 0;
    if (find_first_file(pattern, &record, 0) != 0) return 0;
    do {
        char path[MAX_PATH];
        // A joined path that doesn't fit is skipped and not counted; continue still runs
        // find_next_file.
        if (!join_path(path, sizeof path, directory, record.name)) continue;
        ++visited;
        if (!visit(path, record.name)) break;
    } while (find_next_file(&record) == 0);
    find_close(&record);
    return visited;
}
