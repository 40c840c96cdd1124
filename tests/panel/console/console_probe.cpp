// Prints "<tag> <n>" for n = 1..count, odd lines to standard output and even
// ones to standard error, flushing each, then "<tag> end" without a line end.
// With "sleep" as the tag it only stays up count seconds.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* tag = argc > 1 ? argv[1] : "line";
    int count = argc > 2 ? std::atoi(argv[2]) : 0;
    if (std::strcmp(tag, "sleep") == 0) {
        Sleep(static_cast<DWORD>(count) * 1000);
        return 0;
    }
    for (int n = 1; n <= count; ++n) {
        FILE* out = n % 2 ? stdout : stderr;
        std::fprintf(out, "%s %d\n", tag, n);
        std::fflush(out);
    }
    std::printf("%s end", tag);
    return 3;
}
