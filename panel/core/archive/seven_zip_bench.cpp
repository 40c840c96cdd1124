// Unpacks one 7z archive with the panel's reader and prints the speed:
//     seven_zip_bench.exe ARCHIVE OUTPUT_FOLDER [RUNS]
// Each run unpacks into a fresh OUTPUT_FOLDER\run<n>; the best run counts.
// Each run also shows where its time went: reading the index, waiting for
// the first file and the rest, which is mostly creating and writing the
// files while the blocks decode, and the process's peak working set. A last line
// times decoding the archive's first block alone, discarding what it gives.
// seven_zip_bench.sh makes the archive and times `7zz x` beside it.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel/core/archive/lzma2_stream.h"
#include "panel/core/archive/seven_zip_archive.h"

extern "C" {
#include "sevenzip/7z.h"
#include "sevenzip/7zAlloc.h"
#include "sevenzip/7zCrc.h"
#include "sevenzip/7zFile.h"
}

namespace {

// Seconds to decode the archive's first solid block into memory (LZMA2
// only), or a negative number when that is not the block's method.
double decode_seconds(const wchar_t* path, double (*now)()) {
    const ISzAlloc alloc = {SzAlloc, SzFree};
    CrcGenerateTable();
    CFileInStream file{};
    CLookToRead2 look{};
    CSzArEx db;
    if (InFile_OpenW(&file.file, path) != 0) return -1;
    FileInStream_CreateVTable(&file);
    LookToRead2_CreateVTable(&look, False);
    static Byte input[1 << 20];
    look.buf = input;
    look.bufSize = sizeof input;
    look.realStream = &file.vt;
    LookToRead2_INIT(&look);
    SzArEx_Init(&db);
    double seconds = -1;
    if (SzArEx_Open(&db, &look.vt, &alloc, &alloc) == SZ_OK && db.db.NumFolders > 0) {
        CSzFolder folder;
        const Byte* data = db.db.CodersData + db.db.FoCodersOffsets[0];
        CSzData coders{data, db.db.FoCodersOffsets[1] - db.db.FoCodersOffsets[0]};
        if (SzGetNextFolderItem(&folder, &coders) == SZ_OK && folder.NumCoders == 1 &&
            folder.Coders[0].MethodID == 0x21) {
            const std::uint64_t size = SzAr_GetFolderUnpackSize(&db.db, 0);
            const double start = now();
            panel::Lzma2Stream stream;
            if (stream.Decode(&look.vt, db.dataPos + db.db.PackPositions[0],
                              db.db.PackPositions[1] - db.db.PackPositions[0], data[folder.Coders[0].PropsOffset], size,
                              [](const Byte*, std::size_t) { return true; }) == SZ_OK)
                seconds = now() - start;
        }
    }
    SzArEx_Free(&db, &alloc);
    File_Close(&file.file);
    return seconds;
}

double now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER at;
    QueryPerformanceCounter(&at);
    return double(at.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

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
        std::printf("run %d: %.3f s (index %.3f s, first file %.3f s, other files %.3f s)\n", run + 1,
                    seconds, opened - start, second_file - first_file, end - second_file);
        if (run == 0 || seconds < best) best = seconds;
    }
    if (const double decode = decode_seconds(argv[1], now); decode >= 0)
        std::printf("decoding the first block alone, in memory: %.3f s\n", decode);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("entries %zu, unpacked %.1f MB, best %.3f s, %.1f MB/s, peak working set %.1f MB\n", files,
                bytes / 1048576.0, best, bytes / 1048576.0 / best, memory.PeakWorkingSetSize / 1048576.0);
    return 0;
}
