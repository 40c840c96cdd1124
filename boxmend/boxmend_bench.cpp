// -CHECK and -COMPRESS of a large version-2 folder, as boxmend runs them,
// beside what the system takes for the same master file in the same run:
// reading it once, and copying it with its flush to disk.
//
//   boxmend_bench [messages=200000] [directory=%TEMP%]
//
// Prints both times and the two ratios: the check against one read of the
// master file, the compaction (check included, as -COMPRESS runs it)
// against the copy with its flush. The files are removed afterwards.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boxmend/folder_check.h"
#include "boxmend/folder_compaction.h"
#include "boxmend/run_state.h"
#include "mailcore/store/formats/version2/version2_bench_folder.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One sequential read of the whole file, as a reader of every byte pays it.
bool read_once(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<char> block(1 << 20);
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) != 0) && got > 0) {
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int messages = argc > 1 ? atoi(argv[1]) : 200000;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string directory = argc > 2 ? argv[2] : temp;
    if (!directory.empty() && directory.back() != '\\') directory += '\\';
    std::string master = directory + "BENCHBM.ZFM", index = directory + "BENCHBM.ZFI", copy = directory + "BENCHBM.CPY";

    uint64_t bytes = 0;
    uint32_t deleted_bytes = 0;
    if (!v2_write_bench_folder(master, index, messages, &bytes, &deleted_bytes)) {
        fprintf(stderr, "cannot write the folder in %s\n", directory.c_str());
        return 1;
    }
    printf("folder: %d messages, %.1f MB master, %.1f MB deleted\n", messages, bytes / 1048576.0,
           deleted_bytes / 1048576.0);

    auto start = std::chrono::steady_clock::now();
    bool read = read_once(master);
    double read_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    BOOL copied = CopyFileA(master.c_str(), copy.c_str(), FALSE);
    HANDLE copy_file = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FlushFileBuffers(copy_file);
    CloseHandle(copy_file);
    double copy_seconds = seconds_since(start);
    DeleteFileA(copy.c_str());
    printf("reading the master file once: %.2f s%s; copying it and its flush to disk: %.2f s%s\n", read_seconds,
           read ? "" : " (FAILED)", copy_seconds, copied ? "" : " (FAILED)");

    boxmend_state().quiet = true;
    char text[128];
    start = std::chrono::steady_clock::now();
    int code = check_folders(master.c_str(), text);
    double check_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    int compacted = compact_folder(master.c_str(), true);
    double compact_seconds = seconds_since(start);
    printf("-CHECK: %.2f s (code %d); -COMPRESS: %.2f s (%s)\n", check_seconds, code, compact_seconds,
           compacted ? "done" : "FAILED");
    printf("check / one read of the file: %.2f x\n", check_seconds / read_seconds);
    printf("compaction / copy with flush: %.2f x\n", compact_seconds / copy_seconds);

    DeleteFileA(master.c_str());
    DeleteFileA(index.c_str());
    return compacted && code == 0 ? 0 : 1;
}
