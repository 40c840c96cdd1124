/*
 * Runs external_sort on real files in scratch directories and checks both the sorted data and what
 * is left on disk. Most tests build records whose sequence field remembers the starting position,
 * write them as raw bytes, sort through sort_file and read the whole file back. Order and content
 * are checked separately, because a sort could produce ordered keys and still lose or duplicate
 * records. Sizes are derived from external_sort_buffer_size, so the tests follow the buffer into
 * the run and merge stages. The failure test shares g_damage with its comparison function, which
 * has no parameter through which to receive context.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mailcore/engine/sort/external_sort.h"
#include "tests/support/test_support.h"

namespace {

// Keys may repeat while sequence is unique within a test's data, so records with equal keys can
// still be told apart.
struct record {
    uint32_t key;
    uint32_t sequence;
    char payload[8];
};
// The records are written and read as raw bytes, and literal sizes of 16 are used below, so
// padding would break the tests.
static_assert(sizeof(record) == 16);

int by_key(const void* a, const void* b) {
    uint32_t x = static_cast<const record*>(a)->key, y = static_cast<const record*>(b)->key;
    return (x > y) - (x < y);
}

std::string as_bytes(const std::vector<record>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(record));
}

// The division drops an incomplete record at the end: 40 bytes give two records.
std::vector<record> as_records(const std::string& bytes) {
    std::vector<record> records(bytes.size() / sizeof(record));
    memcpy(records.data(), bytes.data(), records.size() * sizeof(record));
    return records;
}

// The fixed seed makes a failure repeatable. A key_range smaller than count forces duplicate keys.
std::vector<record> random_records(size_t count, uint32_t key_range) {
    std::mt19937 generator(12345);
    std::vector<record> records(count);
    for (size_t i = 0; i < count; ++i) {
        records[i].key = generator() % key_range;
        records[i].sequence = static_cast<uint32_t>(i);
        // Seven digits and the terminator fill the eight bytes exactly; the modulo keeps larger
        // indexes from needing an eighth digit.
        snprintf(records[i].payload, sizeof records[i].payload, "%07u", static_cast<unsigned>(i % 10000000));
    }
    return records;
}

// Counts the files a sort may have left behind. A directory that cannot be searched also counts as
// 0.
int count_run_files(const std::string& directory) {
    int count = 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((directory + "\\*.$$$").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do ++count;
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return count;
}

// Sorts the file's region and returns the whole file afterwards.
std::string sort_file(const std::string& path, long start, uint32_t size, uint32_t count, const std::string& temp,
                      int* result) {
    // Binary mode matters: text mode would translate line-end bytes inside the records and shift
    // their offsets.
    int fd = _open(path.c_str(), _O_RDWR | _O_BINARY);
    // ASSERT_NE cannot be used in a function that returns a value, so a failed open is recorded
    // and the function goes on.
    EXPECT_NE(fd, -1);
    *result = external_sort(fd, start, size, count, by_key, temp.c_str());
    _close(fd);
    return testsupport::read_file(path);
}

bool sorted_by_key(const std::vector<record>& records) {
    return std::is_sorted(records.begin(), records.end(),
                          [](const record& a, const record& b) { return a.key < b.key; });
}

// Takes copies because it sorts both sides back into their starting order. Comparing the bytes
// then covers key and payload as well as sequence.
bool same_multiset(std::vector<record> a, std::vector<record> b) {
    auto order = [](const record& x, const record& y) { return x.sequence < y.sequence; };
    std::sort(a.begin(), a.end(), order);
    std::sort(b.begin(), b.end(), order);
    return as_bytes(a) == as_bytes(b);
}

TEST(ExternalSort, SmallRegionSortedInPlaceBehindAHeader) {
    testsupport::ScratchDir dir("srt");
    std::vector<record> records = random_records(10, 100);
    std::string header = "HEADER";
    ASSERT_TRUE(testsupport::write_file(dir.file("f"), header + as_bytes(records) + "tail"));
    int result = 0;
    // The region is bytes 6 to 165, ten records of 16 bytes. The explicit count keeps the four
    // bytes of the tail out of it.
    std::string after = sort_file(dir.file("f"), 6, sizeof(record), 10, dir.path(), &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(after.substr(0, 6), header);
    EXPECT_EQ(after.substr(after.size() - 4), "tail");
    std::vector<record> out = as_records(after.substr(6, 10 * sizeof(record)));
    EXPECT_TRUE(sorted_by_key(out));
    EXPECT_TRUE(same_multiset(out, records));
}

TEST(ExternalSort, OneMegabyteThroughRunsAndMerge) {
    testsupport::ScratchDir dir("srt");
    testsupport::ScratchDir temp("tmp");
    // Gives 65536 records over at most 5000 keys, so many keys repeat across the whole file.
    std::vector<record> records = random_records(1024 * 1024 / sizeof(record), 5000);
    // Guards the premise of the test: should the buffer grow, this fails instead of letting the
    // data fit in fewer loads unnoticed.
    ASSERT_GT(records.size() * sizeof(record), 8 * external_sort_buffer_size());
    std::string trailing = "partial";  // not a whole record: count 0 leaves it alone
    ASSERT_TRUE(testsupport::write_file(dir.file("big"), as_bytes(records) + trailing));
    int result = 0;
    std::string after = sort_file(dir.file("big"), 0, sizeof(record), 0, temp.path(), &result);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(after.size(), records.size() * sizeof(record) + trailing.size());
    EXPECT_EQ(after.substr(after.size() - trailing.size()), trailing);
    std::vector<record> out = as_records(after.substr(0, records.size() * sizeof(record)));
    EXPECT_TRUE(sorted_by_key(out));
    EXPECT_TRUE(same_multiset(out, records));
    EXPECT_EQ(count_run_files(temp.path()), 0);
}

TEST(ExternalSort, EqualRecordsKeepTheEarlierRunFirst) {
    testsupport::ScratchDir dir("srt");
    // All keys equal: every record of the first run must come out before any
    // of the second, whatever the order inside a run.
    uint32_t per_run = external_sort_buffer_size() / sizeof(record) - 1;
    // Makes two full runs and a short third one of ten records.
    std::vector<record> records(2 * per_run + 10);
    for (size_t i = 0; i < records.size(); ++i) records[i] = record{7, static_cast<uint32_t>(i), {}};
    ASSERT_TRUE(testsupport::write_file(dir.file("eq"), as_bytes(records)));
    int result = 0;
    std::vector<record> out = as_records(sort_file(dir.file("eq"), 0, sizeof(record), 0, dir.path(), &result));
    ASSERT_EQ(result, 1);
    for (size_t i = 0; i < out.size(); ++i) {
        // Sequence equals the starting position, so dividing by per_run names the run a record
        // came from. If a run held 100 records, position 150 would have to hold a sequence from
        // 100 to 199.
        uint32_t expected_run = static_cast<uint32_t>(i / per_run);
        ASSERT_EQ(out[i].sequence / per_run, expected_run) << "position " << i;
    }
    EXPECT_EQ(count_run_files(dir.path()), 0);
}

TEST(ExternalSort, RunsBeyondTheOpenFileLimitAreReopenedPerRecord) {
    testsupport::ScratchDir dir("srt");
    ASSERT_TRUE(testsupport::write_file(dir.file("filler"), "x"));
    // Take every stream the run-time library has but four, so that most runs
    // of the merge cannot stay open.
    std::vector<FILE*> held;
    // The bound ends the loop on a run-time library that sets no lower limit; the test is then
    // skipped.
    while (held.size() < 4096) {
        FILE* stream = fopen(dir.file("filler").c_str(), "rb");
        if (!stream) break;
        held.push_back(stream);
    }
    if (held.size() == 4096) {
        for (FILE* stream : held) fclose(stream);
        GTEST_SKIP() << "no limit on open streams here";
    }
    // Gives back four streams, fewer than the ten runs that the merge has to read.
    for (int i = 0; i < 4; ++i) {
        fclose(held.back());
        held.pop_back();
    }
    // Large records keep the runs short, so reopening per record stays quick.
    const uint32_t size = 4096;
    uint32_t per_run = external_sort_buffer_size() / size - 1;
    uint32_t count = per_run * 10;  // ten runs
    std::vector<record> keys = random_records(count, 50);
    std::string content(static_cast<size_t>(count) * size, '.');
    // Only the first 16 bytes of each 4096-byte record hold data. by_key works unchanged because
    // it looks at the start of the record.
    for (uint32_t i = 0; i < count; ++i) memcpy(&content[static_cast<size_t>(i) * size], &keys[i], sizeof(record));
    ASSERT_TRUE(testsupport::write_file(dir.file("f"), content));
    int result = 0;
    std::string after = sort_file(dir.file("f"), 0, size, 0, dir.path(), &result);
    // Released before the assertions, since a failed ASSERT returns at once and would leave later
    // tests short of streams.
    for (FILE* stream : held) fclose(stream);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(after.size(), content.size());
    std::vector<record> out(count);
    for (uint32_t i = 0; i < count; ++i) memcpy(&out[i], &after[static_cast<size_t>(i) * size], sizeof(record));
    EXPECT_TRUE(sorted_by_key(out));
    EXPECT_TRUE(same_multiset(out, keys));
    EXPECT_EQ(count_run_files(dir.path()), 0);
}

// The run files of the sort below, and what the damaging comparison does to
// them: once every full run has been written, one of them is cut to half its
// length, so that reading it back fails half-way through the merge, long
// after the first merged records could have gone to the target.
struct run_damage {
    std::string directory;
    // Full runs are recognised by this size alone, so the shorter last run is neither counted nor
    // damaged.
    uint32_t full_run_bytes = 0;
    int full_runs = 0;
    long calls = 0;
    bool done = false;
} g_damage;

int by_key_damaging_a_run(const void* a, const void* b) {
    // The directory is searched once in 1024 comparisons, since a search at each would be very
    // slow. After the damage the first condition stops both counting and searching.
    if (!g_damage.done && ++g_damage.calls % 1024 == 0) {
        std::vector<std::string> full;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((g_damage.directory + "\\*.$$$").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (data.nFileSizeLow == g_damage.full_run_bytes) full.push_back(data.cFileName);
            } while (FindNextFileA(find, &data));
            FindClose(find);
        }
        if (static_cast<int>(full.size()) == g_damage.full_runs) {
            HANDLE run = CreateFileA((g_damage.directory + "\\" + full[0]).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (run != INVALID_HANDLE_VALUE) {
                // SetEndOfFile cuts at the current file position, so the move must come first.
                SetFilePointer(run, static_cast<LONG>(g_damage.full_run_bytes / 2), nullptr, FILE_BEGIN);
                SetEndOfFile(run);
                CloseHandle(run);
                g_damage.done = true;
            }
        }
    }
    // The answer stays truthful throughout, so the unreadable run is the only thing that goes
    // wrong for the sort.
    return by_key(a, b);
}

TEST(ExternalSort, RunUnreadableDuringTheMergeLeavesTheRegionAsItWas) {
    testsupport::ScratchDir dir("srt");
    testsupport::ScratchDir temp("tmp");
    // Must agree with the run length external_sort uses; otherwise no file matches full_run_bytes
    // and the damage never happens.
    uint32_t per_run = external_sort_buffer_size() / sizeof(record) - 1;
    const int full_runs = 16;
    // The extra 100 records form a seventeenth, short run after the sixteen full ones.
    std::vector<record> records = random_records(full_runs * per_run + 100, 1000);
    std::string content = "HEAD" + as_bytes(records);
    ASSERT_TRUE(testsupport::write_file(dir.file("f"), content));
    // Assigning a whole new value also resets calls and done, so the test can be repeated in one
    // process.
    g_damage = run_damage{temp.path(), per_run * static_cast<uint32_t>(sizeof(record)), full_runs};

    int fd = _open(dir.file("f").c_str(), _O_RDWR | _O_BINARY);
    ASSERT_NE(fd, -1);
    int result = external_sort(fd, 4, sizeof(record), 0, by_key_damaging_a_run, temp.path().c_str());
    _close(fd);
    // Without this check an undamaged run would be reported only as a wrong result further down.
    ASSERT_TRUE(g_damage.done) << "a run was cut short";
    EXPECT_EQ(result, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both whole files.
    EXPECT_TRUE(testsupport::read_file(dir.file("f")) == content) << "the region must be untouched";
    EXPECT_EQ(count_run_files(temp.path()), 0);
}

TEST(ExternalSort, RefusesWhatItCannotSort) {
    testsupport::ScratchDir dir("srt");
    std::string content(200000, 'z');
    content[0] = 'a';
    ASSERT_TRUE(testsupport::write_file(dir.file("f"), content));
    int result = 1;
    // A record larger than half the buffer: refused at once, file untouched.
    EXPECT_EQ(sort_file(dir.file("f"), 0, external_sort_buffer_size() / 2 + 1, 0, dir.path(), &result), content);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sort_file(dir.file("f"), 0, 0, 0, dir.path(), &result), content);
    EXPECT_EQ(result, 0);
    // More records than the file holds: the read fails and no run is left.
    sort_file(dir.file("f"), 0, 16, 100000, dir.path(), &result);
    // 100000 records of 16 bytes need 1600000 bytes, while the file has 200000, enough for 12500.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count_run_files(dir.path()), 0);
    // A temporary directory that does not exist.
    sort_file(dir.file("f"), 0, 16, 0, dir.file("missing"), &result);
    EXPECT_EQ(result, 0);
}

}  // namespace
