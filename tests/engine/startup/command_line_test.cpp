/*
 * Checks how a command tail is cut into tokens and how the switches in it change a core_run_state
 * and the base directory. The splitting tests go through a local helper that turns the token
 * pointers into strings. The switch tests hand parse_switches a whole tail and read the state
 * afterwards, often ending with -W to prove that the walk went on past an earlier switch.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/command_line.h"
#include "tests/support/test_support.h"

namespace {

// The tokens point into the text they are cut from, and that text is modified, so a private copy
// is split. The strings returned are copies made before it goes away.
std::vector<std::string> split(const char* text) {
    std::string copy(text);
    char* tokens[MAX_COMMAND_TOKENS];
    int count = split_command_line(copy.data(), tokens, MAX_COMMAND_TOKENS);
    return std::vector<std::string>(tokens, tokens + count);
}

TEST(SplitCommandLine, BlanksAndQuotes) {
    EXPECT_EQ(split("  -D  \"C:\\Program Files\\q\"  -W "),
              (std::vector<std::string>{"-D", "C:\\Program Files\\q", "-W"}));
    EXPECT_EQ(split("\"unclosed quote"), (std::vector<std::string>{"unclosed quote"}));
    EXPECT_EQ(split(""), std::vector<std::string>{});
    std::string many;
    for (int i = 0; i < 60; ++i) many += "-E ";
    // Sixty tokens go in and 49 come back: the surplus is dropped without an error.
    EXPECT_EQ(split(many.c_str()).size(), 49u);
}

struct switch_case {
    const char* tail;
    // 0 when the walk reached the end of the tail, -1 when it stopped at a token that is no
    // switch. Switches read before the stop keep their effect.
    int result;
    core_service_mode mode;
    bool windowless, minimised, no_fault_dialog, standalone, offline;
};

TEST(ParseSwitches, EachSwitchAndItsArgument) {
    const switch_case cases[] = {
        {"", 0, SERVICE_MODE_NONE, false, false, false, false, false},
        {"-W", 0, SERVICE_MODE_NONE, true, false, false, false, false},
        {"-S", 0, SERVICE_MODE_WINDOWLESS, true, false, true, false, false},
        {"-QS", 0, SERVICE_MODE_WINDOWLESS, true, false, true, false, false},
        {"/qs", 0, SERVICE_MODE_WINDOWLESS, true, false, true, false, false},
        {"/sw", 0, SERVICE_MODE_WITH_FRAME, true, false, false, false, false},
        {"-SW", 0, SERVICE_MODE_WITH_FRAME, true, false, false, false, false},
        {"-e -m -n -o", 0, SERVICE_MODE_NONE, false, true, true, true, true},
        // -MS swallows its argument, so -W is read as that argument.
        {"-MS -W", 0, SERVICE_MODE_NONE, false, false, false, false, false},
        // An unknown letter swallows one token; -Q with a letter takes none.
        {"-X -W -QX -N", 0, SERVICE_MODE_NONE, false, false, false, true, false},
        // The walk ends at the first token that is not a switch.
        {"-E stray -W", -1, SERVICE_MODE_NONE, false, false, true, false, false},
        {"- -W", -1, SERVICE_MODE_NONE, false, false, false, false, false},
    };
    for (const switch_case& c : cases) {
        // A fresh zeroed state for each case keeps flags from one tail out of the next.
        core_run_state state{};
        EXPECT_EQ(parse_switches(c.tail, &state), c.result) << c.tail;
        EXPECT_EQ(state.service_mode, c.mode) << c.tail;
        EXPECT_EQ(state.windowless, c.windowless) << c.tail;
        EXPECT_EQ(state.minimised, c.minimised) << c.tail;
        EXPECT_EQ(state.no_fault_dialog, c.no_fault_dialog) << c.tail;
        EXPECT_EQ(state.standalone, c.standalone) << c.tail;
        EXPECT_EQ(state.offline, c.offline) << c.tail;
    }
}

TEST(ParseSwitches, AffinityMaskIsDecimal) {
    core_run_state state{};
    ASSERT_EQ(parse_switches("-P 3 -W", &state), 0);
    // The mask is taken from the token after -P, and the -W behind it is still read as a switch.
    EXPECT_TRUE(state.affinity_given);
    EXPECT_EQ(state.affinity_mask, 3u);
    EXPECT_TRUE(state.windowless);
}

TEST(ParseSwitches, BaseDirectoryOnlyWhenItExists) {
    testsupport::ScratchDir dir("base");
    // A known starting value, so that a refused directory can be seen to leave it alone.
    set_base_directory("C:\\program");
    core_run_state state{};
    std::string missing = "-D \"" + dir.path() + "\\missing\" -W";
    // A missing directory is ignored, not reported: the result is still 0 and -W still takes
    // effect.
    EXPECT_EQ(parse_switches(missing.c_str(), &state), 0);
    EXPECT_STREQ(base_directory(), "C:\\program");
    EXPECT_TRUE(state.windowless);

    std::string too_long = "-D " + dir.path() + "\\" + std::string(130, 'a');
    // The directory is created so that its length, not its absence, is the ground for refusal.
    CreateDirectoryA((dir.path() + "\\" + std::string(130, 'a')).c_str(), nullptr);
    EXPECT_EQ(parse_switches(too_long.c_str(), &state), 0);
    EXPECT_STREQ(base_directory(), "C:\\program");

    // Also covers the slash and lower-case forms of the switches.
    std::string existing = "/d \"" + dir.path() + "\" /w";
    EXPECT_EQ(parse_switches(existing.c_str(), &state), 0);
    EXPECT_EQ(std::string(base_directory()), dir.path());
}

}  // namespace
