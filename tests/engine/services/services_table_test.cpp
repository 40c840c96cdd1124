// The services table as loaded code sees it, the core variables, the core
// commands and the date formatter of the table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/dates/timezone.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/services/services_table.h"
#include "tests/support/test_support.h"

namespace {

// The header checked below puts 10 bytes ahead of the pointers, so a slot need not lie on a
// pointer boundary; memcpy reads it without a misaligned access. The number is not range-checked
// here, and a table holds slots 0 to 229.
void* slot(const services_table& table, int n) {
    void* value;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + services_slot_offset(n), sizeof value);
    return value;
}

TEST(ServicesTable, HeaderNullSlotsPlaceholdersAndHub) {
    ASSERT_EQ(oif_startup(), 1);
    services_table first, second;
    // The 0xAB fill makes the zero bytes and null slots checked below the work of
    // build_services_table, not of memory that happened to be zero. The second table needs no fill
    // because only its hub slot is read.
    std::memset(&first, 0xAB, sizeof first);
    build_services_table(&first);
    build_services_table(&second);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&first);
    uint32_t size;
    std::memcpy(&size, bytes, 4);
    EXPECT_EQ(size, 10 + 230 * sizeof(void*));  // 930 on the 32-bit target
    EXPECT_EQ(bytes[4], 4);
    EXPECT_EQ(bytes[5], 218);
    for (int i = 6; i < 10; ++i) EXPECT_EQ(bytes[i], 0) << i;
    for (int n : {193, 196, 197, 227}) EXPECT_EQ(slot(first, n), nullptr) << n;
    // These slots hold a real function, so loaded code can call through them, unlike the null
    // slots checked just above.
    for (int n : {131, 132, 135, 136}) EXPECT_EQ(slot(first, n), reinterpret_cast<void*>(&no_operation)) << n;
    EXPECT_EQ(slot(first, 0), reinterpret_cast<void*>(&get_core_variable));
    EXPECT_EQ(slot(first, 47), reinterpret_cast<void*>(&core_command));
    EXPECT_EQ(slot(first, 48), reinterpret_cast<void*>(&format_packed_date));
    EXPECT_EQ(slot(first, 190), reinterpret_cast<void*>(&oif_new));
    void* hub = slot(first, 229);
    EXPECT_NE(hub, nullptr);
    // Two tables built separately carry the same hub pointer: the hub is shared, not made per
    // table.
    EXPECT_EQ(slot(second, 229), hub);
    // One slot of each unit built so far is filled (addresses, users, the
    // queue, message files, summaries, Base64, system messages, folder
    // formats, attachments, job data files, events, queue locks, MIME parts,
    // dates, mailboxes, lists and their members); a unit not yet part of the
    // core leaves null.
    for (int n : {1, 3, 6, 8, 13, 23, 51, 63, 76, 87, 121, 126, 133, 145, 158, 168, 174, 177, 179, 184, 185, 188, 222,
                  225, 228})
        EXPECT_NE(slot(first, n), nullptr) << n;
    EXPECT_EQ(slot(first, 70), reinterpret_cast<void*>(&compose_new));
    EXPECT_EQ(slot(first, 73), reinterpret_cast<void*>(&compose_add_attachment));
    EXPECT_EQ(slot(first, 75), reinterpret_cast<void*>(&compose_submit));
}

// Points the base and program directories at two different scratch directories, so that an answer
// taken from the wrong one shows up as a wrong path.
class CoreVariables : public testing::Test {
protected:
    void SetUp() override {
        set_base_directory(base.path().c_str());
        set_program_directory(program.path().c_str());
    }
    void TearDown() override {
        tracked_free(current_core_config().scratch);
        // The configuration outlives the test, so the freed pointer is cleared to keep later code
        // from using or freeing it again.
        current_core_config().scratch = nullptr;
    }
    testsupport::ScratchDir base{"svb"};
    testsupport::ScratchDir program{"svp"};
};

TEST_F(CoreVariables, DirectoriesAndUnknownIndexes) {
    EXPECT_EQ(std::string(get_core_variable(CORE_VAR_BASE_DIRECTORY)), base.path());
    EXPECT_EQ(std::string(get_core_variable(CORE_VAR_PROGRAM_DIRECTORY)), program.path());
    EXPECT_EQ(std::string(get_core_variable(CORE_VAR_SCRATCH_DIRECTORY)), base.path());
    current_core_config().scratch = tracked_strdup("", 1);
    EXPECT_EQ(std::string(get_core_variable(CORE_VAR_SCRATCH_DIRECTORY)), base.path());
    // The configuration holds a plain pointer to a tracked allocation, so the old string is
    // released before the pointer is overwritten.
    tracked_free(current_core_config().scratch);
    current_core_config().scratch = tracked_strdup("C:\\SCRATCH", 1);
    EXPECT_EQ(std::string(get_core_variable(CORE_VAR_SCRATCH_DIRECTORY)), "C:\\SCRATCH");
    // The pointer itself is compared here, since building a std::string from null, as the lines
    // above do with their answers, would be undefined.
    for (int index : {0, 1, 2, 11, -1}) EXPECT_EQ(get_core_variable(index), nullptr) << index;
    EXPECT_EQ(get_core_variable(CORE_VAR_FRAME_WINDOW), nullptr);  // no frame in a test program
}

TEST(CoreCommand, UnknownCommandsTempNamesAndCommandEntries) {
    for (int command : {0, 10, 511, 1000}) EXPECT_EQ(core_command(command, 0, 0), CORE_COMMAND_UNKNOWN) << command;
    // The cast compares the bit pattern, whatever the signedness of the constant. The value stays
    // apart from 0, which known commands answer below when they have nothing to do or fail.
    EXPECT_EQ(static_cast<uint32_t>(CORE_COMMAND_UNKNOWN), 0xF0000000u);
    EXPECT_EQ(core_command(7, 0, 0), 0);
    char name[MAX_PATH] = "";
    // Pointers travel through the integer arguments. With a buffer, command 7 fills in a name and
    // answers 1; with 0 in its place it answers 0.
    EXPECT_EQ(core_command(7, reinterpret_cast<intptr_t>(name), 0), 1);
    // Takes the last four characters. A name shorter than that would wrap the unsigned subtraction
    // and make substr throw.
    EXPECT_EQ(std::string(name).substr(std::strlen(name) - 4), ".TMP");
    EXPECT_EQ(core_command(1, reinterpret_cast<intptr_t>("NOSUCH.DLL"), 0), 0);
    EXPECT_EQ(core_command(8, 0, 0), 0);
}

// The calls depend on each other's order, because the paused state persists between them. The last
// resume also leaves the core running for later tests.
TEST(CoreCommand, PauseAnswersThePreviousStateAndFollowsTheValue) {
    EXPECT_EQ(core_command(6, 1, 0), 0);     // resume: was running
    EXPECT_EQ(core_command(6, 1, 1), 0);     // pause
    EXPECT_EQ(core_command(6, 0, 0), 1);     // read only: paused
    // The value 2 has bit 0 clear, which alone would mean resume. That the next call still answers
    // 1 proves the pause survived.
    EXPECT_EQ(core_command(6, 1, 2), 1);     // bit 1: the state stays
    EXPECT_EQ(core_command(6, 1, 0), 1);     // resume
    // Had this call been obeyed, its value 1 would have paused the core; the read after it answers
    // 0.
    EXPECT_EQ(core_command(6, 5, 1), 0);     // another argument only reads
    EXPECT_EQ(core_command(6, 0, 0), 0);
}

TEST(FormatPackedDate, StylesCenturiesAndWeekday) {
    set_timezone_setting(0, "");
    struct Case {
        int style;
        packed_date date;
        const char* text;
        int weekday_after;
    };
    // Date fields run year, month, day, hour, minute, second, weekday. Years below 80 count from
    // 2000 and the rest from 1900: 79 gives 2079, 80 gives 1980 and 126 gives 2026. The third case
    // goes in with weekday 0 and comes out with 2, Tuesday, so style 0 works the weekday out from
    // the date.
    for (const Case& c : {Case{1, {79, 6, 15, 8, 30, 5, 4}, "15 Jun 2079 08:30:05", 4},
                          Case{1, {80, 1, 1, 0, 0, 0, 2}, "1 Jan 1980 00:00:00", 2},
                          Case{0, {80, 1, 1, 23, 59, 59, 0}, "Tue, 1 Jan 1980 23:59:59", 2},
                          Case{0, {126, 12, 20, 12, 0, 0, 0}, "Sun, 20 Dec 2026 12:00:00", 0},
                          Case{2, {80, 1, 1, 0, 0, 0, 2}, "", 2}}) {
        // The formatter may write the weekday back into the date it is given, so each case is
        // copied first.
        packed_date date = c.date;
        char out[64] = "x";
        EXPECT_EQ(std::string(format_packed_date(c.style, out, &date)), c.text);
        EXPECT_EQ(date.weekday, c.weekday_after) << c.text;
    }
    set_timezone_setting(0, "-0500");
    packed_date date{100, 2, 29, 1, 2, 3, 2};
    char out[64];
    // The zone text is appended as set and the clock time is not shifted. Year 100 is 2000, a leap
    // year, so 29 February is valid.
    EXPECT_EQ(std::string(format_packed_date(0, out, &date)), "Tue, 29 Feb 2000 01:02:03 -0500");
    EXPECT_NE(std::string(format_packed_date(1, out, nullptr)), "");
    // The setting is shared state, so -0500 must not stay behind for later tests.
    set_timezone_setting(1, "");
}

}  // namespace
