#include "panel/core/process/image_use.h"

#include <windows.h>

namespace panel {

ImageUse ProbeImageUse(const std::wstring& image_path) {
    // Writing is asked for but nothing is written; every kind of sharing is
    // granted, so only a mapped image (or a program that denies writers)
    // makes the open fail.
    HANDLE file = CreateFileW(image_path.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return ImageUse::Free;
    }
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ImageUse::Free;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return ImageUse::Busy;
        default: return ImageUse::Unknown;
    }
}

}  // namespace panel
