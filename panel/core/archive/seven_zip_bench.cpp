// Unpacks one 7z archive with the panel's reader and prints the speed:
//     seven_zip_bench.exe ARCHIVE OUTPUT_FOLDER [RUNS]
// Each run unpacks into a fresh OUTPUT_FOLDER\run<n>; the best run counts.
// Each run also shows where its time went: reading the index, decoding the
// first solid block (done before its first file is written) and the rest,
// which is mostly creating and writing the files.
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
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto now = [&frequency] {
        LARGE_INTEGER at;
        QueryPerformanceCounter(&at);
        return double(at.QuadPart) / double(frequency.QuadPart);
    };
    for (int run = 0; run < runs; ++run) {
        const double start = now();
        double opened = start, first_file = start, second_file = start;
        int calls = 0;
        try {
            panel::SevenZipArchive archive(argv[1]);
            opened = now();
            archive.ExtractAll(std::wstring(argv[2]) + L"\\run" + std::to_wstring(run),
                               [&](const std::wstring&, std::uint64_t, std::uint64_t) {
                                   if (++calls == 1) first_file = now();
                                   else if (calls == 2) second_file = now();
                               });
            bytes = archive.total_size();
            files = archive.entries().size();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "seven_zip_bench: %s\n", error.what());
            return 1;
        }
        const double end = now();
        const double seconds = end - start;
        std::printf("run %d: %.3f s (index %.3f s, first block and first file %.3f s, other files %.3f s)\n", run + 1,
                    seconds, opened - start, second_file - first_file, end - second_file);
        if (run == 0 || seconds < best) best = seconds;
    }
    std::printf("entries %zu, unpacked %.1f MB, best %.3f s, %.1f MB/s\n", files, bytes / 1048576.0, best,
                bytes / 1048576.0 / best);
    return 0;
}
