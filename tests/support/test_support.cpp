/*
 * Wraps Win32 file calls so that failures come back as plain values: an empty string from
 * read_file, an empty list from file_names, false from the bool helpers. Only ScratchDir's
 * constructor throws, because a test cannot go on without its folder. Its destructor hands the
 * path to remove_tree, which deletes what it can and reports nothing.
 */
#include "tests/support/test_support.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

unsigned long patience_ms(unsigned long ms) {
    // Worked out once, on the first call; later changes to the variable have no effect in this
    // process.
    static const unsigned long scale = [] {
        char value[16] = {};
        DWORD length = GetEnvironmentVariableA("VANTORA_TIMEOUT_SCALE", value, sizeof value);
        // The length is 0 when the variable is unset and at least 16 when it does not fit, and
        // both give 1. With "20", patience_ms(500) returns 10000; "0", "abc" and "101" fall back
        // to 1.
        unsigned long parsed = length > 0 && length < sizeof value ? std::strtoul(value, nullptr, 10) : 1;
        return parsed >= 1 && parsed <= 100 ? parsed : 1ul;
    }();
    return ms * scale;
}

ScratchDir::ScratchDir(const std::string& tag) {
    static std::atomic<unsigned> counter{0};
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps programs running side by side apart, and the counter separates folders
    // within one. A folder left by an earlier process with the same id only moves the loop on to
    // the next number.
    for (;;) {
        char name[MAX_PATH + 64];
        std::snprintf(name, sizeof name, "%svt-%s-%lu-%u", temp, tag.c_str(),
                      GetCurrentProcessId(), counter++);
        if (CreateDirectoryA(name, nullptr)) {
            path_ = name;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            throw std::runtime_error(std::string("cannot create scratch folder ") + name);
        }
    }
}

ScratchDir::~ScratchDir() { remove_tree(path_); }

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Shares delete too: a file that has just been moved into place is still
// open, for the move, with delete access in the process that moved it, and
// a reader that does not share delete would find it locked for that moment.
std::string read_file(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string bytes;
    char block[65536];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

bool file_exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool set_written_on(const std::string& path, int day) {
    // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileA cannot open a folder.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    SYSTEMTIME noon{};
    noon.wYear = 2020;
    noon.wMonth = 1;
    noon.wDay = static_cast<WORD>(day);
    noon.wHour = 12;
    FILETIME when;
    const BOOL ok = SystemTimeToFileTime(&noon, &when) && SetFileTime(h, nullptr, nullptr, &when);
    CloseHandle(h);
    return ok != 0;
}

void remove_tree(const std::string& path) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            // In a do-while loop, continue still evaluates the condition, so FindNextFileA moves
            // on.
            if (name == "." || name == "..") continue;
            std::string full = path + "\\" + name;
            // A read-only entry would refuse deletion. The directory test below uses the
            // attributes fetched before this reset.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(full);
            } else {
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(h, &fd));
        // The search must be closed before RemoveDirectoryA, since its open handle keeps the
        // folder in use.
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

std::vector<std::string> file_names(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

}  // namespace testsupport
