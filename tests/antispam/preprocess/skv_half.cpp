// A plug-in that lacks SKV_Handled: the daemon must not use it.
#include <windows.h>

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
