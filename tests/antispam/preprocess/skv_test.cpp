// A token plug-in for the tests: it handles "application/x-test" parts and
// files ending in ".tst", and answers a fixed comma list plus the size of
// the decoded data it was given.
#include <windows.h>

#include <type_traits>

#include "antispam/preprocess/token_plugins.h"

#include <cstdio>
#include <cstring>

extern "C" {

int __stdcall SKV_Info(char* buffer, int size) {
    const char text[] = "Test plug-in 1.0";
    std::strncpy(buffer, text, static_cast<size_t>(size));
    return static_cast<int>(sizeof text - 1);
}

int __stdcall SKV_Handled(const char* mimeType, const char* extension) {
    if (_stricmp(mimeType, "application/x-test") == 0) return 1;
    return _stricmp(extension, ".tst") == 0 ? 2 : 0;
}

int __stdcall SKV_Tokenize(const void* data, int size, char* buffer, int bufferSize) {
    const char* bytes = static_cast<const char*>(data);
    const char* first = size >= 5 && std::memcmp(bytes, "first", 5) == 0 ? "first-seen" : "other";
    return std::snprintf(buffer, static_cast<size_t>(bufferSize), "a,b,c,\"two words\",a,size%d,%s", size, first);
}
}

// Exactly the types the daemon calls them through (stdcall is part of the
// type on the 32-bit target).
static_assert(std::is_same_v<decltype(&SKV_Info), skorvel::TSkvInfo>);
static_assert(std::is_same_v<decltype(&SKV_Handled), skorvel::TSkvHandled>);
static_assert(std::is_same_v<decltype(&SKV_Tokenize), skorvel::TSkvTokenize>);
