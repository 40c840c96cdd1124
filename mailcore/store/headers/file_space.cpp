/*
 * Asks Windows for file sizes and free drive space. file_size_of opens the file and reads the size
 * from its handle, while get_file_size takes it from the directory entry and never opens the file.
 */
#include "mailcore/store/headers/file_space.h"

#include <windows.h>

#include <cctype>
#include <cstdio>

int32_t file_size_of(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE ? -1 : static_cast<int32_t>(size);
}

int get_file_size(const char* path, uint32_t* size_out, uint32_t* second_out) {
    if (second_out) *second_out = 0;
    WIN32_FIND_DATAA found;
    HANDLE scan = FindFirstFileA(path, &found);
    if (scan == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    FindClose(scan);
    if (size_out) *size_out = found.nFileSizeLow;
    return 0;
}

int32_t drive_free_kb(char drive_letter) {
    char root[4];
    snprintf(root, sizeof root, "%c:\\", drive_letter);
    DWORD sectors_per_cluster, bytes_per_sector, free_clusters, total_clusters;
    if (!GetDiskFreeSpaceA(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &total_clusters))
        return -1;
    // The cast makes the whole product 64 bits wide: 8 sectors of 512 bytes times 10000000 free
    // clusters is 40960000000 bytes, too much for 32 bits, and gives 40000000 KB.
    uint64_t kb = static_cast<uint64_t>(sectors_per_cluster) * bytes_per_sector * free_clusters / 1024;
    return kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
}

int32_t path_free_kb(const char* path) {
    // An empty path stops at isalpha, before path[1] is read.
    if (!path || !isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return -1;
    return drive_free_kb(path[0]);
}
