/*
 * Finds the first commented-out localhost entry in the hosts file and makes it active. The file is
 * read whole, scanned line by line in memory, and written back only when a line was changed. The
 * outcome is returned as a HostsRepair value and nothing is thrown here for a failed read or save.
 */
#include "panel/core/startup/hosts_repair.h"

#include <windows.h>

#include <cctype>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

// Cuts the leading word off s and returns it, leaving s at the character that ended it. The word
// is empty when s starts with a blank, "#" or a carriage return.
std::string_view take_word(std::string_view& s) {
    size_t n = 0;
    while (n < s.size() && !is_blank(s[n]) && s[n] != '#' && s[n] != '\r') n++;
    std::string_view word = s.substr(0, n);
    s.remove_prefix(n);
    return word;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        // tolower is undefined for negative values, which a plain char above 127 can be; hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool read_whole_file(const std::wstring& path, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // Files of 64 MiB or more are refused, which also keeps the size within a DWORD.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (64 << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file counts as read; a short read counts as a failure.
        ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                               got == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

// Writes beside the file and swaps it in, so a failed write never leaves a
// truncated hosts file.
bool replace_file_contents(const std::wstring& path, const std::string& bytes) {
    std::wstring temp = path + L".vantora-new";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Flushed before the swap, so the new content is on disk when it takes the file's place.
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (ok) {
        // ReplaceFileW carries over the old file's attributes and access rights; the plain move is
        // the fallback.
        ok = ReplaceFileW(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
             MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

}  // namespace

std::wstring hosts_file_path() {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\Drivers\\ETC\\Hosts";
}

bool is_commented_localhost_line(std::string_view line) {
    line = skip_blanks(line);
    if (line.empty() || line.front() != '#') return false;
    while (!line.empty() && (line.front() == '#' || is_blank(line.front()))) line.remove_prefix(1);
    if (take_word(line) != "127.0.0.1") return false;
    line = skip_blanks(line);
    // Compares the whole word: "localhost.local" does not match, but "LOCALHOST # note" does.
    return equals_ignoring_case(take_word(line), "localhost");
}

HostsRepair repair_localhost_entry(const std::wstring& hosts_path) {
    std::string bytes;
    if (!read_whole_file(hosts_path, bytes)) return HostsRepair::Unreadable;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // The last line may lack a newline.
        if (end == std::string::npos) end = bytes.size();
        size_t content_end = end;
        // The carriage return stays outside the replaced range, so the line keeps its ending.
        if (content_end > start && bytes[content_end - 1] == '\r') content_end--;
        if (is_commented_localhost_line(std::string_view(bytes).substr(start, content_end - start))) {
            // This can change the length and shift later offsets, which is harmless because the
            // function returns next.
            bytes.replace(start, content_end - start, "127.0.0.1    localhost");
            return replace_file_contents(hosts_path, bytes) ? HostsRepair::Replaced : HostsRepair::NotSaved;
        }
        start = end + 1;
    }
    return HostsRepair::NothingToRepair;
}
