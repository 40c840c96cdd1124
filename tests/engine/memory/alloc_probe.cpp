// Plants a known set of live blocks and writes the core's shut-down report
// into the folder given on the command line. Run by the allocator tests with
// and without AMAENABLE.
#include <cstdio>

#include "mailcore/engine/memory/tracked_alloc.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Two live blocks under 4402: reported with threshold 1.
    tracked_malloc(64, 4402);
    tracked_malloc(64, 4402);
    // One live block under 5000: below the threshold.
    tracked_malloc(8, 5000);
    // Three under 4600, an id excluded as legitimately long-lived.
    for (int i = 0; i < 3; i++) tracked_malloc(8, 4600);
    // Freed blocks leave nothing behind.
    for (int i = 0; i < 5; i++) tracked_free(tracked_malloc(8, 7000));
    int written = write_core_allocation_report(argv[1]);
    std::printf("%d\n", written);
    return written ? 0 : 1;
}
