/*
 * Runs the boxmend program with options and with command files, and compares its exit code and
 * printed text. A table covers the options that need no real folder; the other tests build one in
 * a scratch directory. A numbered message normally shares its number with the exit code, so #033
 * goes with 33.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/boxmend/support/boxmend_run.h"
#include "tests/store/support/version2_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::file_exists;
using testsupport::write_file;

struct command_case {
    const char* name;
    std::vector<std::string> arguments;
    long exit_code;
    const char* printed;      // must appear ("" for none)
    const char* not_printed;  // must not appear
};

TEST(BoxmendCommandLine, OptionsAndTheirExitCodes) {
    // The two quiet rows differ: an incomplete -CHECK ends with 0, while a pattern without a match
    // still ends with 41. Where -US follows a failed -CHECK, the code is 30 although #041 was
    // printed.
    const command_case cases[] = {
        {"no argument", {}, 0, "Commandline usage -", "#"},
        {"-CHECK without its path", {"-CHECK"}, 33, "#033 -CHECK command incomplete or invalid", "usage"},
        {"quiet, then -CHECK without its path", {"-QUIET", "-CH"}, 0, "BOXMEND", "#033"},
        {"unknown option", {"-XY"}, 0, "Commandline usage -", "#"},
        {"-RU on the command line", {"-ru", "notepad"}, 37, "#037 -RU only supported by GUI application.", ""},
        {"-MOVE with one path", {"-MO", "C:\\x"}, 31, "#031 -MOVE command incomplete or invalid", ""},
        {"-FIXIDS without a match", {"-FIXIDS", "C:\\no-such-dir\\*.ZFM"}, 41, "#041 No matching folder files found.", ""},
        {"a later message replaces the code", {"-CHECK", "C:\\no-such-dir\\*.ZFM", "-US"}, 30, "#041", ""},
        {"quiet keeps numbered texts off the screen but not out of the code",
         {"-QU", "-CHECK", "C:\\no-such-dir\\*.ZFM"}, 41, "", "#041"},
    };
    for (const command_case& c : cases) {
        boxmend_result result = run_boxmend(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.output;
        if (*c.printed) {
            EXPECT_TRUE(result.printed(c.printed)) << c.name << "\n" << result.output;
        }
        if (*c.not_printed) {
            EXPECT_FALSE(result.printed(c.not_printed)) << c.name << "\n" << result.output;
        }
    }
}

TEST(BoxmendCommandLine, PaTakesAValueAndTheCheckStillRuns) {
    testsupport::ScratchDir dir{"bmpa"};
    v2fixture::write(dir.file("F.ZFM"), v2fixture::build({{v2fixture::make_message(1)}}));
    // The "y" has to be consumed as the value of -PA, so that -CHECK is read as the next command
    // and the folder is really checked.
    boxmend_result result = run_boxmend({"-PA", "y", "-CHECK", dir.file("F.ZFM")});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(result.printed("Folder appears OK - no consistency errors encountered.")) << result.output;
}

TEST(BoxmendCommandFile, RunsLineByLineAndStopsAtAnEmptyLine) {
    testsupport::ScratchDir dir{"bmcf"};
    v2fixture::write(dir.file("F.ZFM"), v2fixture::build({{v2fixture::make_message(1)}}));
    std::string file = dir.file("commands.txt");
    // The third line is empty and ends the run. The -CHECK after it would print #041, so the
    // absence of that text proves it was not reached.
    ASSERT_TRUE(write_file(file, "-DE\r\n-CHECK " + dir.file("F.ZFM") + "\r\n\r\n-CHECK C:\\no-such\\*.ZFM\r\n"));
    boxmend_result result = run_boxmend({file});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(result.printed("Folder appears OK")) << result.output;
    EXPECT_TRUE(result.printed("Commandline usage -")) << result.output;
    EXPECT_FALSE(result.printed("#041")) << result.output;
    EXPECT_TRUE(file_exists(file));  // not deleted: the file did not run to its end

    // Without the empty line the run reaches the end of the file, and -DE takes effect. -RU,
    // refused with 37 on the command line, is accepted from a command file.
    ASSERT_TRUE(write_file(file, "-DE\r\n-CHECK " + dir.file("F.ZFM") + "\r\n-RU cmd /c exit\r\n"));
    result = run_boxmend({file});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_FALSE(file_exists(file));  // ran to its end with -DE on

    result = run_boxmend({dir.file("missing.txt")});
    EXPECT_EQ(result.exit_code, 40);
    EXPECT_TRUE(result.printed("#040 Could not open command file")) << result.output;
}

}  // namespace
