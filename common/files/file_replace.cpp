#include "common/files/file_replace.h"

#include <windows.h>

#include <cstring>

#include "common/text/text_lines.h"

int rename_over_file(const char* source, const char* target, int attempts, unsigned delay_ms,
                     unsigned long* error) {
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
        DWORD last = GetLastError();
        if (error) *error = last;
        if ((last != ERROR_ACCESS_DENIED && last != ERROR_SHARING_VIOLATION) || attempt >= attempts) return 0;
        Sleep(delay_ms);
    }
}

int begin_file_replacement(file_replacement* replacement, const char* path, const char* mode) {
    replacement->stream = nullptr;
    size_t length = strlen(path);
    if (length >= sizeof replacement->target_path) return 0;
    memcpy(replacement->target_path, path, length + 1);
    char directory[sizeof replacement->target_path];
    memcpy(directory, path, length + 1);
    *file_name_part(directory) = '\0';
    // Same directory, so the final rename never crosses a volume. The system
    // makes the file under a name nobody else holds, in one step.
    static_assert(sizeof replacement->temp_path >= MAX_PATH);
    if (!GetTempFileNameA(directory[0] ? directory : ".", "RPL", 0, replacement->temp_path)) return 0;
    replacement->stream = fopen(replacement->temp_path, mode);
    if (!replacement->stream) DeleteFileA(replacement->temp_path);
    return replacement->stream != nullptr;
}

int commit_file_replacement(file_replacement* replacement) {
    FILE* stream = replacement->stream;
    replacement->stream = nullptr;
    bool written = fflush(stream) == 0 && !ferror(stream);
    if (fclose(stream) != 0) written = false;
    // A read-only file is one its owner does not want changed; the rename
    // alone would not be stopped by it everywhere.
    DWORD attributes = GetFileAttributesA(replacement->target_path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) written = false;
    // About a second for a reader of the target to let go.
    if (written && rename_over_file(replacement->temp_path, replacement->target_path, 21, 50, nullptr)) return 1;
    DeleteFileA(replacement->temp_path);
    return 0;
}

void abandon_file_replacement(file_replacement* replacement) {
    if (replacement->stream) fclose(replacement->stream);
    replacement->stream = nullptr;
    DeleteFileA(replacement->temp_path);
}
