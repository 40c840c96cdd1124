/*
 * Splits the process command line into wide strings without the program name; the two lookups then
 * scan that list from the front, ignoring case.
 */
#include "standins/common/arguments.h"

#include <windows.h>
#include <shellapi.h>

namespace standin {

std::vector<std::wstring> Arguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

std::wstring ValueAfter(const std::vector<std::wstring>& args, const wchar_t* flag, const std::wstring& fallback) {
    // The i + 1 bound keeps the read after a match in range, so a flag in last place gives
    // fallback.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (_wcsicmp(args[i].c_str(), flag) == 0) return args[i + 1];
    return fallback;
}

bool HasFlag(const std::vector<std::wstring>& args, const wchar_t* flag) {
    for (const std::wstring& a : args)
        if (_wcsicmp(a.c_str(), flag) == 0) return true;
    return false;
}

}  // namespace standin
