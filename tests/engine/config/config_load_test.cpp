// Loading TOLVANE.INI: fixture files against the expected settings, the
// three fatal conditions, and the settings handed on to the other units.
#include <gtest/gtest.h>

#include <string>

#include "config_test_support.h"
#include "mailcore/engine/config/config_hooks.h"
#include "mailcore/engine/config/config_keywords.h"
#include "mailcore/engine/config/config_loader.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/queue/queue_settings.h"

namespace {

using testsupport::data_path;
using testsupport::read_file;

struct load_case {
    const char* fixture;
    const char* expected_dump;  // fixture name of the expected settings
    const char* console;        // expected core console text
};

class ConfigLoad : public testing::TestWithParam<load_case> {};

TEST_P(ConfigLoad, FixtureGivesExpectedSettings) {
    const load_case& c = GetParam();
    ConfigDirectory dir;
    dir.use_fixture(c.fixture);
    ASSERT_EQ(load_core_config(), 1);
    EXPECT_EQ(dump_core_config(), read_file(data_path(c.expected_dump)));
    EXPECT_EQ(dir.take_console(), c.console);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConfigLoad,
    testing::Values(
        // Every key set, a module section among the core's, unknown keys.
        load_case{"full.ini", "full.expected",
                  "Warning: unknown keyword 'FORM1' in TOLVANE.INI.\n"
                  "Warning: unknown keyword 'BOGUS_KEY' in TOLVANE.INI.\n"},
        // Only the two required sections, lower-case headers, CR LF lines.
        load_case{"minimal.ini", "minimal.expected", ""},
        // Blanks, tabs, quotes, comments, limits, list resets, an over-long
        // line whose rest must not be read as a line of its own.
        load_case{"spacing.ini", "spacing.expected", ""}));

TEST(ConfigFatal, EachFatalConditionStopsWithItsText) {
    const struct {
        const char* fixture;  // null: no TOLVANE.INI at all
        const char* console;
    } cases[] = {
        {nullptr, "\nFatal error: unable to open TOLVANE.INI\n"},
        {"no_general.ini", "\nFatal error: no GENERAL section in TOLVANE.INI.\n"},
        {"no_domains.ini",
         "Warning: unknown keyword 'FORM2' in TOLVANE.INI.\n\nFatal error: no domains found in TOLVANE.INI.\n"},
    };
    for (const auto& c : cases) {
        ConfigDirectory dir;
        if (c.fixture) dir.use_fixture(c.fixture);
        EXPECT_EQ(load_core_config(), 0) << (c.fixture ? c.fixture : "missing");
        EXPECT_EQ(dir.take_console(), c.console) << (c.fixture ? c.fixture : "missing");
    }
}

TEST(ConfigKeywords, HandlerAnswersAndBracketsTheSectionName) {
    ConfigDirectory dir;
    reset_core_config();
    EXPECT_EQ(apply_ini_keyword("Tolvane", "POLL", "7"), 1);
    EXPECT_EQ(apply_ini_keyword("[tolvane]", "maxhops", "9"), 1);
    EXPECT_EQ(apply_ini_keyword("Tolvane", "FORM3", "1"), 0);
    EXPECT_EQ(apply_ini_keyword("[SomeModule]", "POLL", "1"), 0);
    EXPECT_EQ(apply_ini_keyword("", "POLL", "1"), -1);
    EXPECT_EQ(apply_ini_keyword(nullptr, "POLL", "1"), -1);
    EXPECT_EQ(current_core_config().poll, 7);
    EXPECT_EQ(current_core_config().maxhops, 9);
    // A name longer than a section name can be never matches a section.
    EXPECT_EQ(apply_ini_keyword(std::string(200, 'G').c_str(), "POLL", "1"), 0);
}

int g_cache_mode = -1;
int32_t g_cache_timeout = 0;
int g_robot_reads = 0, g_daemon_loads = 0, g_directory_loads = 0;

TEST(ConfigHooks, StartUpPartsOfOtherUnitsAreCalledInTurn) {
    ConfigDirectory dir;
    dir.use_fixture("full.ini");
    core_config_hooks hooks{};
    hooks.mailbox_cache_setting = [](int mode, int32_t* value) {
        g_cache_mode = mode;
        g_cache_timeout = *value;
        return 0;
    };
    hooks.read_robot_settings = [](FILE* ini) { g_robot_reads += ini != nullptr; };
    hooks.load_daemons = [] { ++g_daemon_loads; };
    hooks.load_directory_module = [] { ++g_directory_loads; };
    set_core_config_hooks(hooks);
    ASSERT_EQ(load_core_config(), 1);
    set_core_config_hooks(core_config_hooks{});
    EXPECT_EQ(g_cache_mode, 1);
    EXPECT_EQ(g_cache_timeout, 120);
    EXPECT_EQ(g_robot_reads, 1);
    EXPECT_EQ(g_daemon_loads, 1);
    EXPECT_EQ(g_directory_loads, 1);
}

TEST(ConfigApply, LoadedSettingsReachMessagesAndQueue) {
    ConfigDirectory dir;
    dir.use_fixture("full.ini");
    ASSERT_EQ(load_core_config(), 1);
    apply_core_config();
    EXPECT_EQ(system_message_level_limit(), 20);
    const queue_settings& queue = current_queue_settings();
    EXPECT_STREQ(queue.directory, "C:\\TOLVANE\\QUEUE");
    EXPECT_EQ(queue.retry_period, 45 * 60);
    EXPECT_EQ(queue.max_retries, 2);
    EXPECT_EQ(queue.retry_mode, 1);
    set_system_message_limits(15, 100);
    queue_configure(".", 1800, 16, 0);
}

}  // namespace
