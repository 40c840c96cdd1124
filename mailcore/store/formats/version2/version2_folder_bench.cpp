// Check and forced compaction of a large version-2 folder, beside the time
// the system's own copy takes for the same master file in the same run.
//
//   version2_folder_bench [messages=200000] [directory=%TEMP%]
//
// Messages are 1-9 KB (5 KB on average, so 200,000 make about 1 GB); every
// tenth is marked deleted. The files are removed afterwards.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mailcore/store/formats/version2/version2_bench_folder.h"
#include "mailcore/store/formats/version2/version2_check.h"
#include "mailcore/store/formats/version2/version2_compaction.h"
#include "mailcore/store/formats/version2/version2_file_io.h"
#include "mailcore/store/formats/version2/version2_layout.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int messages = argc > 1 ? atoi(argv[1]) : 200000;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string directory = argc > 2 ? argv[2] : temp;
    if (!directory.empty() && directory.back() != '\\') directory += '\\';
    std::string master = directory + "BENCHV2.ZFM", index = directory + "BENCHV2.ZFI",
                copy = directory + "BENCHV2.COPY";

    uint64_t bytes = 0;
    uint32_t deleted_bytes = 0;
    auto start = std::chrono::steady_clock::now();
    if (!v2_write_bench_folder(master, index, messages, &bytes, &deleted_bytes)) {
        fprintf(stderr, "cannot write the folder in %s\n", directory.c_str());
        return 1;
    }
    printf("folder: %d messages, %.1f MB master, %.1f MB deleted, written in %.2f s\n", messages, bytes / 1048576.0,
           deleted_bytes / 1048576.0, seconds_since(start));

    start = std::chrono::steady_clock::now();
    BOOL copied = CopyFileA(master.c_str(), copy.c_str(), FALSE);
    double copy_seconds = seconds_since(start);
    // The compaction puts its new files on the disk before it renames them;
    // the copy's own flush shows what that part costs here.
    start = std::chrono::steady_clock::now();
    HANDLE copy_file = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FlushFileBuffers(copy_file);
    CloseHandle(copy_file);
    double flush_seconds = seconds_since(start);
    DeleteFileA(copy.c_str());
    printf("system copy of the master file: %.2f s%s, then its flush to disk: %.2f s\n", copy_seconds,
           copied ? "" : " (FAILED)", flush_seconds);

    start = std::chrono::steady_clock::now();
    int code = v2_check_folder(master.c_str(), nullptr, nullptr, nullptr);
    double check_seconds = seconds_since(start);
    printf("check: %.2f s (code %d)\n", check_seconds, code);

    start = std::chrono::steady_clock::now();
    v2_compaction_report report;
    int compacted = v2_compact_folder(master.c_str(), true, false, &report);
    double compact_seconds = seconds_since(start);
    printf("compaction: %.2f s (%s, %u kept, %u dropped)\n", compact_seconds, compacted ? "done" : "FAILED",
           report.kept, report.dropped);
    printf("check + compaction: %.2f s = %.2f x the copy, %.2f x the copy with its flush\n",
           check_seconds + compact_seconds, (check_seconds + compact_seconds) / copy_seconds,
           (check_seconds + compact_seconds) / (copy_seconds + flush_seconds));

    DeleteFileA(master.c_str());
    DeleteFileA(index.c_str());
    return compacted && code == 0 ? 0 : 1;
}
