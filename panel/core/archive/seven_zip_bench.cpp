// Unpacks one 7z archive with the panel's reader and prints the speed:
//     seven_zip_bench.exe ARCHIVE OUTPUT_FOLDER [RUNS]
// Each run unpacks into a fresh OUTPUT_FOLDER\run<n>; the best run counts.
// seven_zip_bench.sh makes the archive and times `7zz x` beside it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "panel/core/archive/seven_zip_archive.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: seven_zip_bench ARCHIVE OUTPUT_FOLDER [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, _wtoi(argv[3])) : 3;
    CreateDirectoryW(argv[2], nullptr);
    double best = 0;
    std::uint64_t bytes = 0;
    size_t files = 0;
    for (int run = 0; run < runs; ++run) {
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        try {
            panel::SevenZipArchive archive(argv[1]);
            archive.ExtractAll(std::wstring(argv[2]) + L"\\run" + std::to_wstring(run));
            bytes = archive.total_size();
            files = archive.entries().size();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "seven_zip_bench: %s\n", error.what());
            return 1;
        }
        QueryPerformanceCounter(&end);
        const double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        std::printf("run %d: %.3f s\n", run + 1, seconds);
        if (run == 0 || seconds < best) best = seconds;
    }
    std::printf("entries %zu, unpacked %.1f MB, best %.3f s, %.1f MB/s\n", files, bytes / 1048576.0, best,
                bytes / 1048576.0 / best);
    return 0;
}
