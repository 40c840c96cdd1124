// Registering definitions, and the life of instance handles.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mailcore/engine/objects/instance_table.h"
#include "sample_types.h"

namespace {

// Checks how definitions are registered and how instance handles live: creation, use counts,
// disposal, reuse of table entries, swapped data, lightweight objects and work from several
// threads. A handle joins a table index with a sequence number, and sequence_of and index_of take
// the two apart for the tests. The fixture has no TearDown, so each test releases the handles it
// makes. Registered definitions and the disposal counters outlive a single test.
class ObjectHandles : public ::testing::Test {
protected:
    void SetUp() override { register_sample_types(); }
};

// The upper 10 bits hold the sequence and the lower 22 the index: 0x00C00005 splits into sequence
// 3 and index 5.
uint32_t sequence_of(oif_handle h) { return h >> 22; }
uint32_t index_of(oif_handle h) { return h & 0x3FFFFF; }

TEST_F(ObjectHandles, RegistrationRefusesBadRecordsAndNamesThatDifferOnlyInCase) {
    oif_definition clash = definition_record("bOOK", "X");
    oif_definition too_new = definition_record("Future", "X");
    too_new.version = 0x20000;
    oif_definition no_version = definition_record("Nothing", "X");
    no_version.version = 0;
    // The clash row differs from the registered "Book" only in case. A version of 0 is treated as
    // a bad argument, not as a bad version.
    struct {
        const oif_definition* record;
        int32_t expected;
    } cases[] = {
        {nullptr, OIF_BAD_ARGUMENT},
        {&no_version, OIF_BAD_ARGUMENT},
        {&too_new, OIF_BAD_VERSION},
        {&clash, OIF_NAME_EXISTS},
    };
    for (const auto& c : cases) EXPECT_EQ(oif_register(c.record), c.expected) << (c.record ? c.record->name : "null");

    oif_definition oldest_accepted = definition_record("Oldest", "X");
    // 0x1FFFF is still accepted while 0x20000 above is refused, so a newer low word does no harm
    // but a newer high word does. The index is above 0 because the built-in types come first.
    oldest_accepted.version = 0x1FFFF;
    EXPECT_GT(oif_register(&oldest_accepted), 0);
}

TEST_F(ObjectHandles, BuiltInTypesComeFirstAndStartupCanRunAgain) {
    EXPECT_EQ(oif_startup(), 1);
    oif_handle g = 0;
    ASSERT_EQ(oif_new("_GLOBAL", nullptr, &g, 0), OIF_OK);
    char name[32];
    ASSERT_EQ(oif_get_attribute(g, "_NAME", name, sizeof name), OIF_OK);
    // The lookup ignored case, and the name comes back as it was registered, not as it was asked
    // for.
    EXPECT_STREQ(name, "_global");
    EXPECT_EQ(oif_dispose_handle(g), OIF_OK);
    EXPECT_EQ(oif_new("NoSuchType", nullptr, &g, 0), OIF_NO_DEFINITION);
    EXPECT_EQ(oif_new("QuietLayer", nullptr, &g, 0), OIF_NOT_IMPLEMENTED);  // no new method
}

TEST_F(ObjectHandles, SequenceWrapsAfter1021AndStaleHandlesStayRefused) {
    oif_handle first = 0;
    ASSERT_EQ(oif_make_handle(layer_index, nullptr, &first), OIF_OK);
    const uint32_t first_index = index_of(first);
    ASSERT_EQ(oif_dispose_handle(first), OIF_OK);
    EXPECT_EQ(oif_is_valid(first), OIF_INVALID_HANDLE);

    // The released entry is the lowest free one, so it is taken again at
    // once, with the next sequence number.
    std::vector<oif_handle> made;
    // All 1021 handles stay alive together, so each one takes a different entry while the sequence
    // moves on by one. The last is 1021 steps after first and has its sequence again, but at
    // another index, so first stays invalid.
    for (int i = 0; i < 1021; ++i) {
        oif_handle h = 0;
        ASSERT_EQ(oif_make_handle(layer_index, nullptr, &h), OIF_OK);
        ASSERT_GE(sequence_of(h), 1u);
        ASSERT_LE(sequence_of(h), 1021u);
        made.push_back(h);
    }
    EXPECT_EQ(index_of(made[0]), first_index);
    EXPECT_EQ(oif_is_valid(first), OIF_INVALID_HANDLE);  // same entry, other sequence
    EXPECT_EQ(sequence_of(made[1020]), sequence_of(first));  // the 1,022nd handle from first
    // The successor of s is s % 1021 + 1: 5 gives 6, and 1021 gives 0 + 1 = 1. Sequence 0 is left
    // out, so a handle of 0 can never be a live one.
    EXPECT_EQ(sequence_of(made[1019]) % 1021 + 1, sequence_of(made[1020]));
    for (oif_handle h : made) EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    for (oif_handle h : made) EXPECT_EQ(oif_is_valid(h), OIF_INVALID_HANDLE);
}

TEST_F(ObjectHandles, HandlesOutsideTheTableOrWithoutSequenceAreInvalid) {
    oif_handle h = new_book("t");
    // The third entry flips the lowest sequence bit of a live handle, so 5 would become 4 and 4
    // would become 5 while the index stays right.
    const oif_handle cases[] = {
        0,
        index_of(h),                       // sequence 0
        h ^ (1u << 22),                    // other sequence
        (1u << 22) | 0x3FFFFF,             // index far beyond the table
        (1u << 22) | instance_slots(),     // index just beyond the table
    };
    for (oif_handle bad : cases) {
        EXPECT_EQ(oif_is_valid(bad), OIF_INVALID_HANDLE) << std::hex << bad;
        EXPECT_EQ(oif_dispose_handle(bad), OIF_INVALID_HANDLE);
        // This getter has no result code to return, so a bad handle reads as 0, the same as a
        // stored 0.
        EXPECT_EQ(oif_get_attribute_int(bad, "Pages"), 0);
        EXPECT_EQ(oif_set_attribute_int(bad, "Pages", 1), OIF_INVALID_HANDLE);
    }
    EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
}

TEST_F(ObjectHandles, UsesDelayDisposeUntilTheLastRelease) {
    oif_handle h = new_book("kept");
    int before = book_disposals;
    // Two uses on top of the creation make three releases: the first two only lower the count, and
    // the third runs the dispose method.
    ASSERT_EQ(oif_use_handle(h), OIF_OK);
    ASSERT_EQ(oif_use_handle(h), OIF_OK);
    EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    EXPECT_EQ(book_disposals, before);
    EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    EXPECT_EQ(book_disposals, before + 1);
    EXPECT_EQ(oif_dispose_handle(h), OIF_INVALID_HANDLE);

    oif_handle busy = new_book("busy");
    for (int i = 0; i < 100; ++i) ASSERT_EQ(oif_use_handle(busy), OIF_OK);
    EXPECT_EQ(oif_use_handle(busy), OIF_LIMIT_REACHED);
    // Runs 101 times, once for each of the 100 uses and once for the creation. The refused use
    // added nothing to release.
    for (int i = 0; i <= 100; ++i) ASSERT_EQ(oif_dispose_handle(busy), OIF_OK);
    EXPECT_EQ(oif_is_valid(busy), OIF_INVALID_HANDLE);
}

TEST_F(ObjectHandles, ChangeDataSwapsTheBaseDataOnlyWhenTheOldOneMatches) {
    static char a[] = "a", b[] = "b";
    oif_handle h = 0;
    ASSERT_EQ(oif_new("Layer", a, &h, 0), OIF_OK);
    // The expected old pointer comes before the new one. The layer still holds a, so naming b as
    // the old one is refused and changes nothing.
    EXPECT_EQ(oif_change_data(h, b, a), OIF_BAD_ARGUMENT);
    EXPECT_EQ(oif_change_data(h, a, b), OIF_OK);
    EXPECT_EQ(text_attribute(h, "Who"), "b");
    EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    EXPECT_EQ(oif_change_data(h, b, a), OIF_INVALID_HANDLE);
}

int lightweight_disposals = 0;
// The number is carried in the data pointer itself and is not pointed to, so 11 goes in as a
// pointer value and reads back as 11. Nothing is allocated, which leaves light_dispose with only
// the count to keep.
int32_t OIF_CALL light_get(oif_handle, void* data, const char* name, void* out, int32_t size) {
    if (_stricmp(name, "Value") != 0 || size < 4) return OIF_NO_ATTRIBUTE;
    *static_cast<int32_t*>(out) = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    return OIF_OK;
}
int32_t OIF_CALL light_dispose(oif_handle, void*) {
    ++lightweight_disposals;
    return OIF_OK;
}

// Finds the definitions by their type list in the report. A report that cannot be opened also
// counts as 0, so the tests that expect 1 first are what give the final 0 its meaning.
int count_lightweight_definitions(const char* report_path) {
    oif_report(report_path, 1);
    FILE* f = std::fopen(report_path, "r");
    int count = 0;
    char line[400];
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strstr(line, "Types='LIGHT,TEST'")) ++count;
    }
    if (f) std::fclose(f);
    return count;
}

TEST_F(ObjectHandles, LightweightObjectsShareOneDefinitionWhileAnyLives) {
    char report[MAX_PATH];
    GetTempPathA(MAX_PATH, report);
    // GetTempPathA ends the path with a backslash, so the file name can follow directly.
    std::strcat(report, "oif-light.txt");
    oif_handle one = 0, two = 0;
    ASSERT_EQ(oif_create_lightweight_object(&one, reinterpret_cast<void*>(intptr_t{11}), "LIGHT,TEST", light_get,
                                            nullptr, nullptr, light_dispose),
              OIF_OK);
    // Same type list and same functions as the first object, with only the data differing, so the
    // existing definition is shared.
    ASSERT_EQ(oif_create_lightweight_object(&two, reinterpret_cast<void*>(intptr_t{22}), "LIGHT,TEST", light_get,
                                            nullptr, nullptr, light_dispose),
              OIF_OK);
    EXPECT_EQ(count_lightweight_definitions(report), 1);
    EXPECT_EQ(oif_get_attribute_int(one, "Value"), 11);
    EXPECT_EQ(oif_get_attribute_int(two, "Value"), 22);
    EXPECT_EQ(oif_has_type(two, "test"), OIF_OK);
    EXPECT_EQ(oif_set_attribute_int(one, "Value", 1), OIF_NOT_IMPLEMENTED);

    EXPECT_EQ(oif_dispose_handle(one), OIF_OK);
    EXPECT_EQ(count_lightweight_definitions(report), 1);
    EXPECT_EQ(oif_dispose_handle(two), OIF_OK);
    // The shared definition goes away with the last object that uses it, not with the first.
    EXPECT_EQ(count_lightweight_definitions(report), 0);
    EXPECT_EQ(lightweight_disposals, 2);
    DeleteFileA(report);
}

TEST_F(ObjectHandles, TypesMatchWholeElementsWithoutCaseOrSurroundingBlanks) {
    oif_handle h = new_book("typed");
    // The argument has to be one whole element: "print" is only the start of PRINTED, and a list
    // of two matches neither.
    struct {
        const char* type;
        int32_t expected;
    } cases[] = {
        {"record", OIF_OK}, {"PRINTED", OIF_OK}, {"print", OIF_NOT_FOUND}, {"RECORD,  PRINTED", OIF_NOT_FOUND}, {"", OIF_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(oif_has_type(h, c.type), c.expected) << c.type;
    oif_dispose_handle(h);
    EXPECT_EQ(oif_has_type(h, "RECORD"), OIF_INVALID_HANDLE);
}

TEST_F(ObjectHandles, UnimplementedEntriesAnswerNotImplemented) {
    EXPECT_EQ(oif_recreate_object(), OIF_NOT_IMPLEMENTED);
    EXPECT_EQ(oif_duplicate_object(), OIF_NOT_IMPLEMENTED);
    EXPECT_EQ(oif_lock(), OIF_NOT_IMPLEMENTED);
    EXPECT_EQ(oif_unlock(), OIF_NOT_IMPLEMENTED);
}

}  // namespace

namespace {

// Threads that make, use and release objects at the same time never get a
// handle that another thread holds, and read back only what they wrote.
TEST_F(ObjectHandles, ThreadsShareTheTablesSafely) {
    constexpr int threads = 4;
    constexpr int rounds = 5000;
    std::mutex live_lock;
    std::set<uint32_t> live_indexes;
    std::atomic<int> failures{0};
    auto worker = [&](int id) {
        for (int round = 0; round < rounds; ++round) {
            // Ids start at 1, so the page numbers run from 5000 to 24999 without overlap between
            // threads. None is 0, which is what a failed read gives.
            oif_handle h = new_book("worker", static_cast<uint32_t>(id * rounds + round));
            if (h == 0) {
                ++failures;
                continue;
            }
            {
                std::lock_guard<std::mutex> guard(live_lock);
                // The insert fails when another thread still holds a handle with the same index.
                if (!live_indexes.insert(index_of(h)).second) ++failures;
            }
            if (oif_get_attribute_int(h, "Pages") != id * rounds + round) ++failures;
            {
                std::lock_guard<std::mutex> guard(live_lock);
                // The index has to leave the set before the dispose. Once released, the entry can
                // go to another thread at once, whose insert would then be counted as a failure.
                live_indexes.erase(index_of(h));
            }
            if (oif_dispose_handle(h) != OIF_OK) ++failures;
        }
    };
    std::vector<std::thread> pool;
    for (int id = 0; id < threads; ++id) pool.emplace_back(worker, id + 1);
    for (auto& t : pool) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
