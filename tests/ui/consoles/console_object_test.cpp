// MCONSOLE through the object interface, as the core and the modules drive
// it: lines, Maxlines, stamping, Append, sub-consoles and their blocks.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/objects/instance_table.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/ui/consoles/console_object.h"
#include "mailcore/ui/consoles/console_record.h"

namespace {

// The object interface is started and the console type registered once for the suite, in that
// order, while each test gets a fresh MCONSOLE and gives its handle back afterwards. Lines, limits
// and flags set by one test therefore do not reach the next.
class Console : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(oif_startup(), 1);
        ASSERT_EQ(register_console_type(), 1);
    }
    void SetUp() override { ASSERT_EQ(oif_new("MCONSOLE", nullptr, &console, 0), OIF_OK); }
    void TearDown() override { oif_dispose_handle(console); }

    // The length travels with the text, so an empty string is a real call with length 0. The cast
    // is needed only because oif_do_method takes a pointer to non-const data.
    static int32_t print(oif_handle target, const std::string& text) {
        return oif_do_method(target, "Print", const_cast<char*>(text.data()), static_cast<int32_t>(text.size()),
                             nullptr, 0);
    }
    static int32_t call(oif_handle target, const char* name, int32_t value) {
        return oif_do_method(target, name, &value, sizeof value, nullptr, 0);
    }
    // Goes past the object interface to the console_record behind the handle and walks its list
    // from first to last, so checks see the stored lines in order. The strings are copies and stay
    // valid when the console changes later.
    static std::vector<std::string> lines(oif_handle target) {
        auto* record = static_cast<console_record*>(instance_lookup(target)->data[0]);
        std::vector<std::string> out;
        for (list_node* node = record->lines.first; node; node = node->next) out.push_back(static_cast<char*>(node->data));
        return out;
    }
    oif_handle console = 0;
};

using lines_t = std::vector<std::string>;

TEST_F(Console, PrintSplitsAtLineEndsAndKeepsAtMostMaxlines) {
    // A line end closes a line and does not open an empty one, so this text gives two lines. The
    // empty print adds none, and "three" counts as a line without a line end.
    EXPECT_EQ(print(console, "one\r\ntwo\r\n"), OIF_OK);
    EXPECT_EQ(print(console, ""), OIF_OK);
    EXPECT_EQ(print(console, "three"), OIF_OK);
    EXPECT_EQ(lines(console), (lines_t{"one", "two", "three"}));

    // Just outside the accepted range on either side; 10, set below, is accepted. The refused
    // values leave the default of 250 in place, and the attribute is found whatever the case of
    // its name.
    for (int32_t bad : {9, 5001}) {
        EXPECT_EQ(oif_set_attribute_int(console, "Maxlines", bad), OIF_BAD_ARGUMENT) << bad;
    }
    EXPECT_EQ(oif_get_attribute_int(console, "maxlines"), 250);
    ASSERT_EQ(oif_set_attribute_int(console, "Maxlines", 10), OIF_OK);
    for (int i = 0; i < 12; ++i) print(console, "line " + std::to_string(i) + "\n");
    lines_t kept = lines(console);
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front(), "line 2");
    EXPECT_EQ(kept.back(), "line 11");
    std::string too_long(1025, 'x');
    EXPECT_EQ(print(console, too_long), -27);
}

TEST_F(Console, StampsOnlyPrintedLinesThatBeginWithAVisibleCharacter) {
    ASSERT_EQ(call(console, "TimeStamp", 1), OIF_OK);
    // One print holds both kinds of line, which shows that the stamp is decided line by line: the
    // second begins with a blank and stays as it is.
    print(console, "stamped\n indented\n");
    lines_t got = lines(console);
    ASSERT_EQ(got.size(), 2u);
    // "Fri 18, 3:04:05: stamped"
    EXPECT_NE(got[0].find(": stamped"), std::string::npos) << got[0];
    EXPECT_NE(got[0], "stamped");
    EXPECT_EQ(got[1], " indented");
    ASSERT_EQ(call(console, "TimeStamp", 0), OIF_OK);
    print(console, "plain\n");
    EXPECT_EQ(lines(console).back(), "plain");
}

TEST_F(Console, AppendExtendsTheLastLineOrStartsOne) {
    std::string text = "first";
    EXPECT_EQ(oif_do_method(console, "Append", text.data(), 5, nullptr, 0), OIF_OK);
    EXPECT_EQ(lines(console), lines_t{"first"});
    text = " and more";
    // Append joins the text directly to the last line, so the blank between the words has to come
    // from the text itself.
    EXPECT_EQ(oif_do_method(console, "Append", text.data(), static_cast<int32_t>(text.size()), nullptr, 0), OIF_OK);
    EXPECT_EQ(lines(console), lines_t{"first and more"});
}

TEST_F(Console, SubConsoleBlocksMoveIntoTheParentFramedOnce) {
    ASSERT_EQ(oif_set_attribute_int(console, "ConsoleFlags", 0x40), OIF_OK);
    oif_handle job = 0;
    ASSERT_EQ(oif_add(console, nullptr, "CONSOLE", &job, 0), OIF_OK);
    print(console, "before\n");
    print(job, "job line 1\njob line 2\n");
    EXPECT_EQ(lines(console), lines_t{"before"}) << "a sub-console's lines stay its own until Update";
    ASSERT_EQ(oif_do_method(job, "Update", nullptr, 0, nullptr, 0), OIF_OK);
    // The frame is an ordinary line in the list, made of this single character, so it shows up in
    // the comparisons like printed text.
    std::string rule(1, CONSOLE_SEPARATOR);
    EXPECT_EQ(lines(console), (lines_t{"before", rule, "job line 1", "job line 2", rule}));
    EXPECT_TRUE(lines(job).empty());
    // The next block does not put a second rule before itself.
    print(job, "job line 3\n");
    // The parent already ends in a rule from the first block. That rule serves as the upper edge
    // of this one, and only the closing rule is added.
    oif_do_method(job, "Update", nullptr, 0, nullptr, 0);
    EXPECT_EQ(lines(console), (lines_t{"before", rule, "job line 1", "job line 2", rule, "job line 3", rule}));
    // A sub-console has no sub-consoles and no display of its own.
    oif_handle nested = 0;
    EXPECT_EQ(oif_add(job, nullptr, "CONSOLE", &nested, 0), OIF_BAD_ARGUMENT);
    EXPECT_EQ(oif_do_method(job, "CreateDisplay", nullptr, 0, nullptr, 0), OIF_BAD_ARGUMENT);
    // After the delete, a scan of the parent must find nothing, which shows that the sub-console
    // has left its parent too.
    EXPECT_EQ(oif_delete(job), OIF_OK);
    oif_context position = 0;
    oif_handle found = 0;
    EXPECT_EQ(oif_scan_first(console, &found, &position), OIF_NOT_FOUND);
}

// The core's job workers: each job prints into a sub-console of its own,
// line by line as it goes, and its lines reach the console as one block
// when the job is done, whatever the other jobs printed meanwhile.
TEST_F(Console, EachJobPrintsIntoItsOwnSubConsoleAndArrivesAsOneBlock) {
    // Names the console under which the output blocks get their sub-consoles, so it has to be set
    // before the blocks are made.
    set_job_console(console);
    {
        output_block first, second;
        // The line and its end arrive in separate calls and must still make one line. A piece
        // without a line end is held back, which is why "job A: unfinished" is absent when the
        // sub-console is read below.
        first.add("job A: one");
        first.add("\n");
        second.add("job B: one\n");
        first.add("job A: two\njob A: unfinished");
        oif_context position = 0;
        oif_handle found = 0;
        ASSERT_EQ(oif_scan_first(console, &found, &position), OIF_OK) << "a sub-console per running job";
        EXPECT_EQ(lines(found), (lines_t{"job A: one", "job A: two"})) << "whole lines as they come";
        // Each handle that a scan returns is given back on its own, apart from ending the scan.
        // This scan stops after two finds, without running to OIF_NOT_FOUND.
        oif_dispose_handle(found);
        ASSERT_EQ(oif_scan_next(console, &found, &position), OIF_OK);
        oif_dispose_handle(found);
        oif_end_scan(console, &position);
        EXPECT_TRUE(lines(console).empty());

        // Blocks arrive in the order they are flushed, not the order they were made, so job B
        // comes first although job A began earlier.
        second.flush();
        EXPECT_EQ(lines(console), lines_t{"job B: one"});
        // The flush also delivers the held-back text, so job A's block has three lines where its
        // sub-console showed two.
        first.flush();
    }
    // Undone before TearDown disposes of the console; otherwise the setting would outlive the
    // handle it names.
    set_job_console(0);
    EXPECT_EQ(lines(console), (lines_t{"job B: one", "job A: one", "job A: two", "job A: unfinished"}));
    oif_context position = 0;
    oif_handle found = 0;
    EXPECT_EQ(oif_scan_first(console, &found, &position), OIF_NOT_FOUND) << "each sub-console goes with its job";
}

TEST_F(Console, ScansTheSubConsolesInOrder) {
    oif_handle a = 0, b = 0;
    ASSERT_EQ(oif_add(console, nullptr, "CONSOLE", &a, 0), OIF_OK);
    ASSERT_EQ(oif_add(console, nullptr, "CONSOLE", &b, 0), OIF_OK);
    // The addresses only serve as labels, to tell which sub-console a scan returned. The expected
    // order is the order in which they were added.
    oif_set_attribute_str(a, "IPAddress", "192.0.2.1");
    oif_set_attribute_str(b, "IPAddress", "192.0.2.2");
    oif_context position = 0;
    oif_handle found = 0;
    char address[30];
    ASSERT_EQ(oif_scan_first(console, &found, &position), OIF_OK);
    oif_get_attribute(found, "IPAddress", address, sizeof address);
    EXPECT_STREQ(address, "192.0.2.1");
    oif_dispose_handle(found);
    ASSERT_EQ(oif_scan_next(console, &found, &position), OIF_OK);
    oif_get_attribute(found, "IPAddress", address, sizeof address);
    EXPECT_STREQ(address, "192.0.2.2");
    oif_dispose_handle(found);
    EXPECT_EQ(oif_scan_next(console, &found, &position), OIF_NOT_FOUND);
    oif_end_scan(console, &position);
}

TEST_F(Console, AttributesKeepTheirWidthsAndRefuseWhatDoesNotApply) {
    // Setting too long a title succeeds and keeps the first 79 characters. Reading into too small
    // a buffer is refused instead, as the ConsoleType check below shows.
    ASSERT_EQ(oif_set_attribute_str(console, "title", std::string(100, 'T').c_str()), OIF_OK);
    char title[200];
    ASSERT_EQ(oif_get_attribute(console, "Title", title, sizeof title), OIF_OK);
    EXPECT_EQ(std::string(title), std::string(79, 'T'));
    // "Control" is refused without a number behind it, while an unknown attribute name gets a code
    // of its own, so a caller can tell a wrong name from a wrong use.
    EXPECT_EQ(oif_set_attribute_str(console, "Control", "x"), OIF_BAD_ARGUMENT);
    EXPECT_EQ(oif_set_attribute_str(console, "Control.270", "4"), OIF_OK) << "not displayed: nothing to set";
    EXPECT_EQ(oif_set_attribute_str(console, "NoSuchThing", "x"), OIF_NO_ATTRIBUTE);
    char small[2];
    EXPECT_EQ(oif_get_attribute(console, "ConsoleType", small, sizeof small), OIF_BUFFER_TOO_SMALL);
    oif_handle other = 0;
    EXPECT_EQ(oif_new("NOTACONSOLE", nullptr, &other, 0), OIF_NO_DEFINITION);
}

}  // namespace
