// A plug-in that lacks SKV_Handled: the daemon must not use it.
#include <windows.h>

#include <type_traits>

#include "antispam/preprocess/token_plugins.h"

extern "C" {

int __stdcall SKV_Info(char* buffer, int size) {
    if (size > 4) lstrcpyA(buffer, "half");
    return 4;
}

int __stdcall SKV_Tokenize(const void*, int, char* buffer, int size) {
    if (size > 4) lstrcpyA(buffer, "half");
    return 4;
}
}

// Exactly the types the daemon calls them through (stdcall is part of the
// type on the 32-bit target).
static_assert(std::is_same_v<decltype(&SKV_Info), skorvel::TSkvInfo>);
static_assert(std::is_same_v<decltype(&SKV_Tokenize), skorvel::TSkvTokenize>);
