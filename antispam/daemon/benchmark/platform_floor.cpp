/*
 * Times the bare file work of a job over a list of data files and prints it beside the daemon's
 * own rate. MeasurePlatformFloor runs one loop per figure and takes the average time per pass. The
 * first loop does the whole file work and gives the jobs per second; the flush cost comes from
 * subtracting two loops that differ in the flush alone; the others time a single step. The
 * rewriting loops put back the bytes they have just read, so the data files must exist and be
 * writable.
 */
#include "antispam/daemon/benchmark/platform_floor.h"

#include <windows.h>

#include <cstdio>

#include "antispam/daemon/benchmark/bench_corpus.h"

namespace skorvel::bench {

namespace {

std::string read_whole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string data(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    if (!data.empty()) ::ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(file);
    // got stays 0 when the read fails, so a short or failed read gives just the bytes that
    // arrived, not a tail of zeros.
    data.resize(got);
    return data;
}

void replace_through_temporary(const std::string& path, const std::string& data, bool flush) {
    const std::string temp = path + ".floor";
    // CREATE_NEW refuses a temporary file that already exists; the function then returns with the
    // data file as it was.
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD wrote = 0;
    ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &wrote, nullptr);
    // The flush needs the open handle, so it comes before the close. The close in turn must come
    // before the rename, because the handle shares the file with nobody.
    if (flush) FlushFileBuffers(file);
    CloseHandle(file);
    MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void log_line(const std::string& logFile, const std::string& line) {
    // Append access alone puts each write at the end of the file, and the sharing flags let other
    // writers keep the log open meanwhile.
    HANDLE file = CreateFileA(logFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD wrote = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
    CloseHandle(file);
}

// Average microseconds per call: 200 calls in 0.5 s give 0.5 * 1e6 / 200 = 2500. The count is a
// divisor and must not be 0.
template <typename Step>
double micros_each(std::size_t count, Step step) {
    const long long start = Now();
    for (std::size_t i = 0; i < count; ++i) step(i);
    return SecondsSince(start) * 1e6 / static_cast<double>(count);
}

}  // namespace

floor_figures MeasurePlatformFloor(const std::vector<std::string>& dataFiles, const std::string& logFile) {
    floor_figures f;
    const std::size_t n = dataFiles.size();
    // Without files there is nothing to average, and the figures keep their zeros.
    if (n == 0) return f;
    const std::string line = "_ 20260101 000000.000 MG00000000 Done. (1)\r\n";
    const double least = micros_each(n, [&](std::size_t i) {
        replace_through_temporary(dataFiles[i], read_whole(dataFiles[i]), false);
        log_line(logFile, line);
    });
    // Microseconds per job turned into jobs per second: 2500 us give 400.
    f.jobsPerSecond = 1e6 / least;
    const double flushed = micros_each(n, [&](std::size_t i) {
        replace_through_temporary(dataFiles[i], read_whole(dataFiles[i]), true);
    });
    const double unflushed = micros_each(n, [&](std::size_t i) {
        replace_through_temporary(dataFiles[i], read_whole(dataFiles[i]), false);
    });
    // Both loops pay for the read, the write and the written-through rename, so the difference is
    // the flush: 3100 - 2500 = 600 us. Noise in the timing can make it negative.
    f.flushMicros = flushed - unflushed;
    f.statMicros = micros_each(n, [&](std::size_t i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExA(dataFiles[i].c_str(), GetFileExInfoStandard, &data);
    });
    const std::string pattern = ProgramFolder() + "\\SKV_*.dll";
    f.listingMicros = micros_each(n, [&](std::size_t) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            // The search is walked to its end so that the time covers each match, not just the
            // first.
            while (FindNextFileA(search, &found)) {
            }
            FindClose(search);
        }
    });
    f.logOpenMicros = micros_each(n, [&](std::size_t) { log_line(logFile, line); });
    return f;
}

// The share is the daemon's rate over the floor: 300 against 400 jobs/s prints 75.0 %. A floor of
// 0, as when no files were given, prints 0.0 instead of dividing.
void PrintFloor(const floor_figures& f, double daemonJobsPerSecond) {
    std::printf("platform floor:  %8.1f jobs/s (read the data file, replace it through a temporary file, one log "
                "line); DAEMON reaches %.1f %% of it\n",
                f.jobsPerSecond, f.jobsPerSecond > 0 ? daemonJobsPerSecond / f.jobsPerSecond * 100.0 : 0.0);
    std::printf("single steps:    flush of the rewritten file %.0f us, file attribute query %.0f us, "
                "SKV_*.dll search of the program folder %.0f us, log opening for one line %.0f us\n",
                f.flushMicros, f.statMicros, f.listingMicros, f.logOpenMicros);
}

}  // namespace skorvel::bench
