// Prints how long external_sort takes for a 4 MB file of random records of
// several sizes. Not a test: it asserts nothing.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mailcore/engine/sort/external_sort.h"

namespace {
// Comparing twice avoids the wrap of an unsigned subtraction: for 0 and 0xFFFFFFFF the difference
// would be 1, while this gives -1. The copies avoid any alignment demand on the records.
int by_first_word(const void* a, const void* b) {
    uint32_t x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    return (x > y) - (x < y);
}
}  // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string path = std::string(temp) + "sortbench.dat";
    // The fixed seed gives each run of the program the same data, so timings can be compared.
    std::mt19937 generator(1);
    for (uint32_t size : {8u, 64u, 512u, 4096u}) {
        // Rounds down to whole records; each of these sizes divides 4 MB exactly, so 8-byte
        // records number 524288.
        std::vector<unsigned char> data(4 * 1024 * 1024 / size * size);
        for (auto& b : data) b = static_cast<unsigned char>(generator());
        int fd = _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd == -1 || _write(fd, data.data(), static_cast<unsigned>(data.size())) != static_cast<int>(data.size())) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        // The clock starts after the file is written, so only the sort is timed.
        QueryPerformanceCounter(&start);
        int result = external_sort(fd, 0, size, 0, by_first_word, temp);
        QueryPerformanceCounter(&end);
        _close(fd);
        printf("record %5u bytes, %7zu records: %s in %.3f s\n", size, data.size() / size, result ? "sorted" : "FAILED",
               double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    }
    DeleteFileA(path.c_str());
    return 0;
}
