/*
 * Tests the allocator that counts live blocks per id, and the leak report made from those counts.
 * Tracking depends on the AMAENABLE variable: main sets it to "yes" for this process, and other
 * values are tried in a separate probe process started by run_probe. The probe's exit code tells
 * whether a report was written, and the test then looks for the file in its scratch folder.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "tests/support/test_support.h"

namespace {

// The probe has to lie beside the test executable; the current directory plays no part.
std::string probe_path() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self);
    return dir.substr(0, dir.find_last_of('\\')) + "\\alloc_probe.exe";
}

// The child inherits this process's environment, so the variable is changed here before the start
// and set back to "yes" at the end.
DWORD run_probe(const std::string& dir, const char* amaenable) {
    if (amaenable) {
        SetEnvironmentVariableA("AMAENABLE", amaenable);
    } else {
        SetEnvironmentVariableA("AMAENABLE", nullptr);
    }
    std::string cmd = "\"" + probe_path() + "\" \"" + dir + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 30000);
    // The probe itself returns 0, 1 or 2, so a 99 left in place after a failed start can't pass
    // for a result.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    SetEnvironmentVariableA("AMAENABLE", "yes");
    return code;
}

TEST(AllocationReport, PlantedLeakIsReportedPerIdAboveThreshold) {
    testsupport::ScratchDir dir("umr");
    ASSERT_EQ(run_probe(dir.path(), "yes"), 0u);
    EXPECT_EQ(testsupport::read_file(dir.file("TOLVANE.UMR")),
              "Tolvane/32 Core Module memory allocation report\r\n\r\n"
              "Allocator ID=4402 left 2 unfreed instances.\r\n");
}

TEST(AllocationReport, NoReportUnlessTrackingIsSwitchedOn) {
    // The cast is needed because a list mixing nullptr and string literals has no common type to
    // deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "", "1", "no"}) {
        testsupport::ScratchDir dir("umr");
        EXPECT_EQ(run_probe(dir.path(), value), 1u) << (value ? value : "(unset)");
        EXPECT_FALSE(testsupport::file_exists(dir.file("TOLVANE.UMR")));
    }
}

// This process runs with tracking on (see main).
TEST(TrackedAllocator, ReallocKeepsTheOriginalId) {
    void* block = tracked_malloc(10, 101);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocation_count(101), 1u);
    // An id passed to a realloc counts only when there is no old block, as with 103 in the next
    // test.
    block = tracked_realloc(block, 4000, 102);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocation_count(101), 1u);
    EXPECT_EQ(allocation_count(102), 0u);
    tracked_free(block);
    EXPECT_EQ(allocation_count(101), 0u);
}

TEST(TrackedAllocator, ReallocEdgeCases) {
    void* block = tracked_realloc(nullptr, 16, 103);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocation_count(103), 1u);
    // Size 0 frees the block and answers null, so block must not be used or freed after this.
    EXPECT_EQ(tracked_realloc(block, 0, 103), nullptr);
    EXPECT_EQ(allocation_count(103), 0u);
    tracked_free(nullptr);
}

TEST(TrackedAllocator, CallocZeroesAndStrdupCopies) {
    auto* bytes = static_cast<unsigned char*>(tracked_calloc(100, 104));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; i++) ASSERT_EQ(bytes[i], 0);
    char* copy = tracked_strdup("postmaster", 104);
    EXPECT_STREQ(copy, "postmaster");
    EXPECT_EQ(allocation_count(104), 2u);
    tracked_free(bytes);
    tracked_free(copy);
    EXPECT_EQ(allocation_count(104), 0u);
}

TEST(TrackedAllocator, ReportOrderExclusionsAndThreshold) {
    testsupport::ScratchDir dir("rep");
    void* a[] = {tracked_malloc(1, 301), tracked_malloc(1, 301), tracked_malloc(1, 200),
                 tracked_malloc(1, 200), tracked_malloc(1, 250), tracked_malloc(1, 250)};
    const int excluded[] = {250, -1};
    // An id is reported when its count exceeds the threshold, here 2 against 1. Id 250 has 2 as
    // well but is excluded, and -1 ends that list. The ids come out ascending, although 301 was
    // allocated first.
    ASSERT_EQ(write_allocation_report(dir.file("r.txt").c_str(), "T", excluded, 1), 1);
    EXPECT_EQ(testsupport::read_file(dir.file("r.txt")),
              "T\r\n\r\nAllocator ID=200 left 2 unfreed instances.\r\n"
              "Allocator ID=301 left 2 unfreed instances.\r\n");
    for (void* p : a) tracked_free(p);
    EXPECT_EQ(write_allocation_report("Z:\\no\\such\\folder\\r.txt", "T", nullptr, 1), 0);
}

}  // namespace

int main(int argc, char** argv) {
    SetEnvironmentVariableA("AMAENABLE", "yes");
    testing::InitGoogleTest(&argc, argv);
    // The tests that read allocation_count mean nothing without tracking, so the run stops here.
    if (!allocation_tracking_on()) {
        std::fprintf(stderr, "allocation tracking did not switch on\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
