// The statistics store: counter types and their value rules, look-ups by id,
// key and name, the walks, the report, and many threads counting at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/services/services_table.h"
#include "mailcore/engine/statistics/statistics_store.h"
#include "tests/support/test_support.h"

namespace {

// Every test creates sections of its own through this helper. The stats functions take no store
// handle, so sections of tests run earlier in the same process can precede these, and no test may
// count on a fixed id.
int32_t section(const char* title) {
    stats_section_definition definition{title};
    return stats_create_section(&definition);
}

// The preset -12345 turns up in the caller's comparison if the call reports success without
// writing a value.
int32_t number_of(int32_t counter) {
    int32_t value = -12345;
    EXPECT_EQ(stats_get_value(counter, &value), 1);
    return value;
}

// The preset text makes an expected "" meaningful: it passes only if the call really wrote a
// terminator. The buffer has to hold the counter's full width plus that terminator.
std::string text_of(int32_t counter) {
    char text[256] = "unchanged";
    EXPECT_EQ(stats_get_value(counter, text), 1);
    return text;
}

// Values go in by section and key (stats_set_value) or by counter id (stats_set_text) and are read
// back by id, so both look-ups must reach the same counter.
TEST(StatisticsStore, ValueRulesByTypeAndFlags) {
    int32_t s = section("Value rules");
    struct Case {
        uint32_t flags;
        int32_t expected;
    } cases[] = {{0, 7}, {STATS_ADD, 15}, {STATS_MAXIMUM, 7}};
    int key = 1;
    for (const Case& c : cases) {
        // Each case gets its own key, so the three runs do not mix. Setting 5, 3 and 7 leaves 7 in
        // a plain counter, 5 + 3 + 7 = 15 with STATS_ADD, and 7 as the maximum.
        int32_t id = stats_add_counter(s, ("number " + std::to_string(key)).c_str(), key, STATS_NUMBER, 4, c.flags);
        for (int v : {5, 3, 7}) EXPECT_EQ(stats_set_value(s, key, v), 1);
        EXPECT_EQ(number_of(id), c.expected) << c.flags;
        ++key;
    }
    // A maximum compares signed: -2 does not replace 0.
    int32_t maximum = stats_add_counter(s, "maximum", 50, STATS_NUMBER, 4, STATS_MAXIMUM);
    // Despite its name, stats_set_text takes a value for a counter of any type used here: a number
    // as it is, a string as a pointer cast to intptr_t. Compared unsigned, -2 would be 0xFFFFFFFE
    // and would win over 0.
    stats_set_text(maximum, -2);
    EXPECT_EQ(number_of(maximum), 0);

    // The width of a text counter is the number of characters kept, without the terminator: width
    // 5 cuts "abcdefgh" to "abcde". A shorter text replaces the whole value, so "xy" leaves no
    // "cde" behind.
    int32_t text = stats_add_counter(s, "text", 60, STATS_TEXT, 5, 0);
    EXPECT_EQ(text_of(text), "");
    EXPECT_EQ(stats_set_text(text, reinterpret_cast<intptr_t>("abcdefgh")), 1);
    EXPECT_EQ(text_of(text), "abcde");
    EXPECT_EQ(stats_set_value(s, 60, reinterpret_cast<intptr_t>("xy")), 1);
    EXPECT_EQ(text_of(text), "xy");

    // Setting a time counter to 0 stores the current time, while another value such as 1234 is
    // stored unchanged. The clock is read before the call to give a lower bound, and 60 seconds of
    // slack allow for a slow run.
    int32_t when = stats_add_counter(s, "time", 70, STATS_TIME, 4, 0);
    int32_t before = static_cast<int32_t>(std::time(nullptr));
    EXPECT_EQ(stats_set_value(s, 70, 0), 1);
    EXPECT_GE(number_of(when), before);
    EXPECT_LE(number_of(when), before + 60);
    EXPECT_EQ(stats_set_text(when, 1234), 1);
    EXPECT_EQ(number_of(when), 1234);

    // Ids and keys that name nothing change nothing.
    EXPECT_EQ(stats_set_value(s, 999, 1), 0);
    EXPECT_EQ(stats_set_text(0x7FFFFFF0, 1), 0);
    int32_t untouched = 5;
    EXPECT_EQ(stats_get_value(0x7FFFFFF0, &untouched), 0);
    EXPECT_EQ(untouched, 5);
}

// STATS_REUSE matches the name without regard to case and across sections: the second call asks
// for section two and key 2 but gets the id of the counter in section one. Without the flag, the
// same name makes a new counter with a higher id.
TEST(StatisticsStore, ReuseFindsAnyCounterOfTheNameAndIdsAreNeverReused) {
    int32_t first = section("Reuse one");
    int32_t second = section("Reuse two");
    EXPECT_GT(second, first);
    int32_t id = stats_add_counter(first, "Shared Counter Name", 1, STATS_NUMBER, 4, STATS_ADD);
    EXPECT_EQ(stats_add_counter(second, "shared counter NAME", 2, STATS_NUMBER, 4, STATS_ADD | STATS_REUSE), id);
    int32_t fresh = stats_add_counter(second, "Shared Counter Name", 3, STATS_NUMBER, 4, STATS_ADD);
    EXPECT_NE(fresh, id);
    EXPECT_GT(fresh, id);
}

TEST(StatisticsStore, WalksInCreationOrder) {
    int32_t s = section("Walk section");
    int32_t other = section("Walk other");
    int32_t a = stats_add_counter(s, "alpha", 1, STATS_NUMBER, 4, 0);
    // Created between alpha and beta on purpose, so the walk through the first section has to step
    // over a counter that belongs to another one.
    int32_t elsewhere = stats_add_counter(other, "elsewhere", 1, STATS_NUMBER, 4, 0);
    int32_t b = stats_add_counter(s, "beta", 2, STATS_TEXT, 12, 0);

    char name[128];
    int32_t type = -1, width = -1;
    uint32_t flags = 99;
    // A walk starts from -1 and goes on from the id last returned, until -1 comes back. The type,
    // width and flags pointers may be null when the caller does not want them.
    EXPECT_EQ(stats_next_counter(s, -1, name, &type, &width, &flags), a);
    EXPECT_STREQ(name, "alpha");
    EXPECT_EQ(width, 4);
    EXPECT_EQ(stats_next_counter(s, a, name, &type, &width, &flags), b);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(type, STATS_TEXT);
    EXPECT_EQ(width, 12);
    EXPECT_EQ(stats_next_counter(s, b, name, nullptr, nullptr, nullptr), -1);
    // A counter of another section is no place to go on from.
    EXPECT_EQ(stats_next_counter(s, elsewhere, name, nullptr, nullptr, nullptr), -1);

    // Other sections may come first, so the loop collects titles until it meets the second section
    // after the first. The last two titles must then be these two, which also shows that nothing
    // lies between them.
    std::vector<std::string> titles;
    bool after_s = false;
    for (int32_t id = stats_next_section(-1, name); id != -1; id = stats_next_section(id, name)) {
        titles.push_back(name);
        if (id == s) after_s = true;
        if (after_s && id == other) break;
    }
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "Walk section");
    EXPECT_EQ(titles.back(), "Walk other");
    EXPECT_EQ(stats_next_section(0x7FFFFFF0, name), -1);
}

TEST(StatisticsStore, ReportOfOneSectionWithFlags) {
    testsupport::ScratchDir dir("stats");
    int32_t s = section("Report section");
    int32_t counted = stats_add_counter(s, "Messages counted", 1, STATS_NUMBER, 4, STATS_ADD);
    stats_add_counter(s, "Never raised", 2, STATS_NUMBER, 4, STATS_ADD);
    stats_add_counter(s, "Label", 3, STATS_TEXT, 10, 0);
    stats_add_counter(s, "Started", 4, STATS_TIME, 4, 0);
    std::string long_name(50, 'n');
    stats_add_counter(s, long_name.c_str(), 5, STATS_NUMBER, 4, 0);
    stats_set_text(counted, 3);

    std::string path = dir.file("one.txt");
    // The checkpoint takes effect after the report is written: this report still shows "3 (0)",
    // and the 3 appears in brackets only in the next one.
    ASSERT_EQ(stats_write_report(s, path.c_str(), STATS_REPORT_CHECKPOINT), 1);
    std::string report = testsupport::read_file(path);
    size_t end = report.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    std::string heading = report.substr(0, end);
    EXPECT_EQ(heading.rfind("Tolvane/32 v1.0 statistical report, ", 0), 0u) << heading;
    // Only the fixed text and the length of the heading are checked, since its last 24 characters
    // are not predictable here. The rule of dashes below it is as long as the heading.
    EXPECT_EQ(heading.size(), std::string("Tolvane/32 v1.0 statistical report, ").size() + 24) << heading;
    std::string body = report.substr(end + 2);
    // The widest name (50) + 4 sets the column, above the minimum of 45.
    std::string expected = std::string(heading.size(), '-') + "\r\n\r\nReport section:\r\n" +
                           "   " + std::string("Messages counted") + std::string(54 - 16, ' ') + "3 (0)\r\n" +
                           "   " + std::string("Never raised") + std::string(54 - 12, ' ') + "0 (0)\r\n" +
                           "   " + std::string("Label") + std::string(54 - 5, ' ') + "\r\n" +
                           "   " + std::string("Started") + std::string(54 - 7, ' ') + "[No value]\r\n" +
                           "   " + long_name + "    0 (0)\r\n";
    // Each row is three blanks, the name padded to the column, then the value. "Messages counted"
    // has 16 characters, so 38 blanks bring it to 54. An unset text prints nothing, an unset time
    // prints "[No value]".
    EXPECT_EQ(body, expected);

    // The checkpoint made the reported value 3; leaving out empty counters
    // keeps the title, the never-set text and the raised number only. The
    // column goes back to its minimum of 45.
    stats_set_text(counted, 2);
    ASSERT_EQ(stats_write_report(s, path.c_str(), STATS_REPORT_SKIP_EMPTY), 1);
    report = testsupport::read_file(path);
    // The first empty line follows the rule of dashes, so skipping its four bytes leaves the text
    // from the section title on.
    body = report.substr(report.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, "Report section:\r\n   Messages counted" + std::string(45 - 16, ' ') + "5 (3)\r\n   Label" +
                        std::string(45 - 5, ' ') + "\r\n");

    // Appending keeps what was there.
    ASSERT_EQ(stats_write_report(s, path.c_str(), STATS_REPORT_APPEND | STATS_REPORT_SKIP_EMPTY), 1);
    // The size doubles exactly because no value changed between the two reports and the heading
    // has a fixed length.
    std::string twice = testsupport::read_file(path);
    EXPECT_EQ(twice.size(), report.size() * 2);

    EXPECT_EQ(stats_write_report(s, dir.file("no\\such\\folder.txt").c_str(), 0), 0);
}

// The second argument picks the kind of checkpoint: 0 leaves the value at 9, 1 sets it back to
// zero.
TEST(StatisticsStore, CheckpointZeroesOrRemembers) {
    int32_t s = section("Checkpoint");
    int32_t id = stats_add_counter(s, "cp", 1, STATS_NUMBER, 4, STATS_ADD);
    stats_set_text(id, 9);
    stats_checkpoint(s, 0);
    EXPECT_EQ(number_of(id), 9);
    stats_checkpoint(s, 1);
    EXPECT_EQ(number_of(id), 0);
}

// Four threads add 1 five thousand times each, so the sum must be 20000. An addition that is not
// atomic would lose some and end lower.
TEST(StatisticsStore, ThreadsCountingAtOnceLoseNothing) {
    int32_t s = section("Threads");
    int32_t id = stats_add_counter(s, "raced", 1, STATS_NUMBER, 4, STATS_ADD);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while threads run. It
        // also keeps the names apart: t * 100 + i differs for each thread and step. Those counters
        // all use key 2, so key 1 still means "raced".
        threads.emplace_back([s, t] {
            for (int i = 0; i < 5000; ++i) {
                stats_set_value(s, 1, 1);
                // Counters made meanwhile by other threads do not disturb it.
                if (i % 500 == 0) stats_add_counter(s, ("made " + std::to_string(t * 100 + i)).c_str(), 2,
                                                    STATS_NUMBER, 4, STATS_REUSE);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(number_of(id), 20000);
}

TEST(StatisticsStore, CoreSectionsAndTheServicesTable) {
    create_core_statistics();
    char name[128];
    int32_t core = core_statistics_section();
    ASSERT_GT(core, 0);
    // The core's section holds its 25 counters in key order.
    int n = 0;
    int32_t type = 0;
    for (int32_t id = stats_next_counter(core, -1, name, &type, nullptr, nullptr); id != -1;
         id = stats_next_counter(core, id, name, &type, nullptr, nullptr), ++n) {
        // The walk and the index n advance together, so a counter missing or out of order shows up
        // as a wrong name at its position.
        EXPECT_STREQ(name, core_counter_definitions()[n].name);
        EXPECT_EQ(type, core_counter_definitions()[n].kind);
    }
    EXPECT_EQ(n, CORE_COUNTER_COUNT);

    // The table's function pointers work on the same store as the direct calls, which is why the
    // report written through it below also holds the core's section.
    services_table table;
    build_services_table(&table);
    const char* title = "Module section";
    int32_t s = table.stats_create_section(&title);
    ASSERT_GT(s, 0);
    EXPECT_EQ(table.stats_reserved_1(), 1);
    EXPECT_EQ(table.stats_reserved_2(), 1);
    int32_t id = table.stats_add_counter(s, "module counter", 77, STATS_NUMBER, 4, STATS_ADD);
    // Adding 4 by key and 2 by id must meet in one counter, giving 6.
    EXPECT_EQ(table.stats_set_value(s, 77, 4), 1);
    EXPECT_EQ(table.stats_set_text(id, 2), 1);
    int32_t value = 0;
    EXPECT_EQ(table.stats_get_value(id, &value), 1);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(table.stats_next_counter(s, -1, name, nullptr, nullptr, nullptr), id);
    EXPECT_NE(table.stats_next_section(-1, name), -1);

    // Each call raises the counter by one. The exact 2 holds only if nothing earlier in the
    // process has raised it.
    core_counter(CTR_UCC_TRIGGERS);
    core_counter(CTR_UCC_TRIGGERS);
    EXPECT_EQ(core_counter_value(CTR_UCC_TRIGGERS), 2);
    testsupport::ScratchDir dir("statsall");
    std::string path = dir.file("all.txt");
    // Section 0 stands for all sections, so both the core's and the module's titles are expected.
    // Counters still at zero are left out by the flag.
    ASSERT_EQ(table.stats_write_report(0, path.c_str(), STATS_REPORT_SKIP_EMPTY), 1);
    std::string report = testsupport::read_file(path);
    EXPECT_NE(report.find("\r\nTolvane Core Process:\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("   UCC, triggers" + std::string(45 - 13, ' ') + "2 (0)\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nModule section:\r\n   module counter"), std::string::npos) << report;
    EXPECT_EQ(report.find("Msgs routed off-server"), std::string::npos) << report;
}

}  // namespace
