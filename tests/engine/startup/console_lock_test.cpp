#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/console_lock.h"
#include "tests/support/test_support.h"

namespace {

TEST(ConsoleLockKey, ConstantFoldedIntoTheFirstHexDigit) {
    struct {
        unsigned long number;
        const char* constant;
        const char* key;
    } cases[] = {
        // '0' through K v 7 # q Z 2 m: 123, 13+32, 26+32, 25+32, 72, 18+32, 0+32, 77.
        {1, "Kv7#qZ2m", "M0000001"},
        // '0' ^ 0xFF = 207, above 128: lowered by 128 to 79.
        {1, "\xFF", "O0000001"},
        // 'A' ^ 0x9F = 222, lowered to 94.
        {0xABCDEF12ul, "\x9F", "^BCDEF12"},
        {0x7FFFFFFFul, "", "7FFFFFFF"},
    };
    for (const auto& c : cases) {
        char key[9];
        console_lock_key_text(c.number, c.constant, key);
        EXPECT_STREQ(key, c.key) << c.number;
    }
}

class ConsoleLockFile : public ::testing::Test {
protected:
    void SetUp() override { set_program_directory(dir.path().c_str()); }
    void write_lock_file(const std::string& text) { testsupport::write_file(dir.file("Q32PASS.DAT"), text); }
    testsupport::ScratchDir dir{"lock"};
};

TEST_F(ConsoleLockFile, MissingFileLeavesTheConsoleUnlocked) {
    EXPECT_EQ(load_console_lock(), 1);
    EXPECT_STREQ(console_lock_password(), "");
}

TEST_F(ConsoleLockFile, IncompleteFileStopsTheStart) {
    for (const char* text : {"", "12345\n"}) {
        write_lock_file(text);
        EXPECT_EQ(load_console_lock(), 0) << text;
    }
}

TEST_F(ConsoleLockFile, PasswordIsUnscrambledWithTheConfiguredConstant) {
    char constant[9];
    console_lock_constant(constant, sizeof constant);
    char scrambled[] = "open sesame";
    scramble_console_password(4711, constant, scrambled);
    ASSERT_STRNE(scrambled, "open sesame");
    write_lock_file(std::string("4711\r\n") + scrambled + "\r\n");
    ASSERT_EQ(load_console_lock(), 1);
    EXPECT_STREQ(console_lock_password(), "open sesame");

    // Another constant in the setting reads the same file as another text.
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Tolvane32\\ConsoleLockConstant", &key), ERROR_SUCCESS);
    RegSetValueA(key, nullptr, REG_SZ, "Other#42", 8);
    ASSERT_EQ(load_console_lock(), 1);
    EXPECT_STRNE(console_lock_password(), "open sesame");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tolvane32\\ConsoleLockConstant");
    RegCloseKey(key);
}

}  // namespace
