#include "mailcore/engine/files/file_copy.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "common/text/text_lines.h"

namespace {

constexpr alloc_id kCopyBufferAlloc = 12700;
std::atomic<size_t> g_block_size{20480};

struct handle_guard {
    HANDLE handle;
    ~handle_guard() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

bool file_identity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    // Backup semantics lets a directory be opened as well.
    handle_guard file{CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    return file.handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.handle, info);
}

bool copy_blocks(HANDLE from, HANDLE to) {
    size_t block = g_block_size;
    auto* buffer = static_cast<char*>(tracked_malloc(static_cast<int>(block), kCopyBufferAlloc));
    if (!buffer) return false;
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer, static_cast<DWORD>(block), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(to, buffer, got, &written, nullptr) || written != got) {
            ok = false;
            break;
        }
    }
    tracked_free(buffer);
    return ok;
}

}  // namespace

void set_copy_buffer_size(size_t bytes) { g_block_size = bytes < 512 ? 512 : bytes; }

int same_file(const char* path, const char* other_path) {
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!file_identity(path, &a) || !file_identity(other_path, &b)) return 0;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

namespace {

// Copies the source into a new temporary file beside the destination; its
// name goes to temporary (MAX_PATH). False (and nothing left behind) when
// the copy could not be made whole.
bool copy_beside(const char* destination, const char* source, char* temporary) {
    if (same_file(destination, source)) return false;
    handle_guard from{CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (from.handle == INVALID_HANDLE_VALUE) return false;

    char directory[MAX_PATH];
    size_t length = strlen(destination);
    if (length >= sizeof directory) return false;
    memcpy(directory, destination, length + 1);
    *file_name_part(directory) = '\0';
    if (!make_unique_file_name(temporary, MAX_PATH, directory, "CPY", ".TMP")) return false;
    bool copied;
    {
        handle_guard to{CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr)};
        if (to.handle == INVALID_HANDLE_VALUE) return false;
        copied = copy_blocks(from.handle, to.handle);
    }
    if (!copied) DeleteFileA(temporary);
    return copied;
}

}  // namespace

int copy_file(const char* destination, const char* source) {
    char temporary[MAX_PATH];
    if (!copy_beside(destination, source, temporary)) return 0;
    if (MoveFileExA(temporary, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    DeleteFileA(temporary);
    return 0;
}

int copy_file_as_new(const char* destination, const char* source) {
    char temporary[MAX_PATH];
    if (GetFileAttributesA(destination) != INVALID_FILE_ATTRIBUTES) return 0;
    if (!copy_beside(destination, source, temporary)) return 0;
    // Without the replace flag the rename fails on a destination that
    // appeared while the copy was made.
    if (MoveFileExA(temporary, destination, MOVEFILE_WRITE_THROUGH)) return 1;
    DeleteFileA(temporary);
    return 0;
}

int move_file(const char* source, const char* destination) {
    if (GetFileAttributesA(destination) != INVALID_FILE_ATTRIBUTES) return -1;
    // Without the replace flag the rename cannot overwrite a destination
    // that appeared meanwhile; across volumes the system copies and deletes
    // the source only after the copy succeeded.
    if (MoveFileExA(source, destination, MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return -1;
    // The rename was refused for another reason (a reader holding the
    // source, say): copy it, never over anything, and take the source away.
    // When the source cannot be deleted the move has not happened, and the
    // copy goes again so that the file does not end up twice.
    if (!copy_file_as_new(destination, source)) return -1;
    if (DeleteFileA(source)) return 0;
    DeleteFileA(destination);
    return -1;
}
