/*
 * Moves whole configuration files between memory and disk as raw bytes, and looks up short path
 * names. Writing goes through a replacement that is begun, filled and then either committed or
 * abandoned, while reading gathers blocks until the end. Both report failure by exception, but the
 * short path lookup answers with an empty string.
 */
#include "panel/core/config_writers/config_file_output.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "common/files/file_replace.h"
#include "panel/core/text/code_page.h"

namespace panel {

void write_config_file(const std::wstring& path, const std::string& bytes) {
    const std::string name = ToCodePage(path, CP_ACP);
    file_replacement file;
    if (!begin_file_replacement(&file, name.c_str(), "wb")) throw std::runtime_error("Cannot create " + name + ".");
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size()) {
        abandon_file_replacement(&file);
        throw std::runtime_error("Cannot write " + name + ".");
    }
    if (!commit_file_replacement(&file)) throw std::runtime_error("Cannot write " + name + ".");
}

std::string read_config_file(const std::wstring& path) {
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in) throw std::runtime_error("Cannot read " + ToCodePage(path, CP_ACP) + ".");
    std::string bytes;
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before fclose ends the stream.
    const bool failed = ferror(in) != 0;
    fclose(in);
    if (failed) throw std::runtime_error("Cannot read " + ToCodePage(path, CP_ACP) + ".");
    return bytes;
}

std::wstring short_path_form(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2];
    DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH * 2);
    // The call returns 0 on failure and the needed size when the buffer is too small, so only a
    // length below the buffer size means that the text is valid.
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(buffer, n) : std::wstring();
}

}  // namespace panel
