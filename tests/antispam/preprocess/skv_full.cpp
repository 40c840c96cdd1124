// A careless plug-in: it fills its whole buffer without a terminator and
// claims to have written more than the buffer holds; for "application/x-none"
// parts it answers a negative length.
#include <windows.h>

#include <type_traits>

#include "antispam/preprocess/token_plugins.h"

#include <cstring>

extern "C" {

int __stdcall SKV_Info(char* buffer, int size) {
    std::memset(buffer, 'I', static_cast<size_t>(size));
    return size + 100;
}

int __stdcall SKV_Handled(const char* mimeType, const char*) {
    return (lstrcmpiA(mimeType, "application/x-full") == 0 || lstrcmpiA(mimeType, "application/x-none") == 0) ? 1
                                                                                                              : 0;
}

int __stdcall SKV_Tokenize(const void* data, int size, char* buffer, int bufferSize) {
    if (size >= 4 && std::memcmp(data, "none", 4) == 0) return -5;
    std::memset(buffer, 'z', static_cast<size_t>(bufferSize));
    return 100000;
}
}

// Exactly the types the daemon calls them through (stdcall is part of the
// type on the 32-bit target).
static_assert(std::is_same_v<decltype(&SKV_Info), skorvel::TSkvInfo>);
static_assert(std::is_same_v<decltype(&SKV_Handled), skorvel::TSkvHandled>);
static_assert(std::is_same_v<decltype(&SKV_Tokenize), skorvel::TSkvTokenize>);
