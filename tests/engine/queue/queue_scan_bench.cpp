// Time to scan the queue lists at two sizes. The queue is written as control
// and data files and loaded the way the core loads it at start, then walked
// with every filter the poll uses. A scan step continues from where the last
// one stopped, so ten times the jobs should take about ten times as long.
// Then half the jobs are deleted and the purge that removes them is timed
// (under the queue lock): the list is renumbered once per purge, so it too
// should grow with the number of jobs, not with its square.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "tests/support/test_support.h"

namespace {

void write_queue(const std::string& dir, int jobs) {
    for (int i = 0; i < jobs; ++i) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "M%c%06X", i % 4 == 3 ? 'O' : 'G', i + 1);
        // every third job waits until 2079, the others are due
        std::string text = std::string("ST: R ") + (i % 3 ? "260101000000" : "790101000000") +
                           " 00 000001 000000 000000\r\nFR: a@x\r\nDF: " + stem +
                           ".QDF\r\nFL: 0          \r\nOS: 260101000000\r\nBA: r@x\r\n"
                           "ES: R 260101000000\r\nRI: 000.000.000.000 000.000.000.000 "
                           "000.000.000.000 000.000.000.000\r\nDI: --------.---\r\nEA:\r\n";
        testsupport::write_file(dir + "\\" + stem + ".QCF", text);
        testsupport::write_file(dir + "\\" + stem + ".QDF", "Subject: x\r\n\r\nbody\r\n");
    }
}

double scan_seconds(int rounds) {
    auto start = std::chrono::steady_clock::now();
    size_t seen = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int filter : {0, 1, 6}) {
            queue_scan* scan = nullptr;
            for (job_record* j = open_queue_scan(QUEUE_BOTH, filter, &scan); j; j = next_queue_job(scan)) {
                ++seen;
            }
            end_queue_scan(scan);
        }
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (seen == 0) std::printf("nothing scanned\n");
    return took.count();
}

int64_t g_seconds = 0;
int64_t bench_seconds() { return g_seconds; }

double purge_seconds() {
    int deleted = 0, kept = 0;
    queue_scan* scan = nullptr;
    for (job_record* j = open_queue_scan(QUEUE_BOTH, 0, &scan); j; j = next_queue_job(scan)) {
        if ((deleted + kept) % 2 == 0 && delete_job(j)) ++deleted;
        else ++kept;
    }
    end_queue_scan(scan);
    g_seconds += 3600;  // past the minute between purges
    job_record* first = open_queue_scan(QUEUE_BOTH, 0, &scan);
    auto start = std::chrono::steady_clock::now();
    end_queue_scan(scan);  // the purge
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!first) std::printf("nothing left\n");
    std::printf("        purge of %d deleted jobs among %d: %.2f ms\n", deleted, deleted + kept, took.count() * 1e3);
    return took.count();
}

double measure(int jobs, int rounds) {
    testsupport::ScratchDir dir("bench");
    write_queue(dir.path(), jobs);
    queue_configure(dir.path().c_str(), 1800, 16, 0);
    auto start = std::chrono::steady_clock::now();
    int loaded = queue_startup();
    std::chrono::duration<double> load = std::chrono::steady_clock::now() - start;
    double scans = scan_seconds(rounds);
    std::printf("%6d jobs: load %.3f s, %d rounds of 3 full scans %.4f s (%.1f us per scan)\n", loaded,
                load.count(), rounds, scans, scans / (rounds * 3) * 1e6);
    purge_seconds();
    queue_shutdown();
    return scans;
}

}  // namespace

int main() {
    set_queue_seconds_clock(bench_seconds);
    const int rounds = 20;
    double small = measure(1000, rounds);
    double large = measure(10000, rounds);
    std::printf("10,000 jobs took %.1f times as long as 1,000\n", large / small);
    return 0;
}
