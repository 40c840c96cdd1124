#include "mailcore/engine/files/file_replace.h"

#include <windows.h>

#include <cstring>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/text/text_lines.h"

namespace {

// Another program reading the target (an administrator's viewer, a virus
// scanner) makes the rename fail while it holds the file open, even when it
// shares delete. Such a hold lasts moments, so the rename is tried again for
// about a second before the replacement is given up.
constexpr int kRenameRetries = 20;
constexpr DWORD kRenameRetryMs = 50;

bool rename_over(const char* from, const char* to) {
    for (int retry = 0;; ++retry) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || retry == kRenameRetries) return false;
        Sleep(kRenameRetryMs);
    }
}

}  // namespace

int begin_file_replacement(file_replacement* replacement, const char* path, const char* mode) {
    replacement->stream = nullptr;
    size_t length = strlen(path);
    if (length >= sizeof replacement->target_path) return 0;
    memcpy(replacement->target_path, path, length + 1);
    char directory[sizeof replacement->target_path];
    memcpy(directory, path, length + 1);
    *file_name_part(directory) = '\0';
    // Same directory, so the final rename never crosses a volume.
    if (!make_unique_file_name(replacement->temp_path, sizeof replacement->temp_path, directory, "RPL",
                               ".TMP")) {
        return 0;
    }
    replacement->stream = fopen(replacement->temp_path, mode);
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
    if (written && rename_over(replacement->temp_path, replacement->target_path)) return 1;
    DeleteFileA(replacement->temp_path);
    return 0;
}

void abandon_file_replacement(file_replacement* replacement) {
    if (replacement->stream) fclose(replacement->stream);
    replacement->stream = nullptr;
    DeleteFileA(replacement->temp_path);
}
