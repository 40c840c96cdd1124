/*
 * Checks the console password from hashing to the lock that a later start loads. A password
 * becomes a salted record, the record becomes one line of text, and that line parses back into a
 * record that accepts the same password. The file tests then save and load the lock in a scratch
 * program directory. Loading reports through its return value whether the start may go on, while
 * startup_console_lock gives the lock itself or null.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/console_lock.h"
#include "tests/support/test_support.h"

namespace {

TEST(ConsolePasswordHash, ChecksTheExactTextUnderAFreshSalt) {
    console_password_hash first;
    console_password_hash second;
    ASSERT_EQ(hash_console_password("Open Sesame", &first), 1);
    ASSERT_EQ(hash_console_password("Open Sesame", &second), 1);
    // The same password never hashes the same way twice.
    EXPECT_NE(std::memcmp(first.salt, second.salt, sizeof first.salt), 0);
    EXPECT_NE(std::memcmp(first.hash, second.hash, sizeof first.hash), 0);
    struct {
        const char* text;
        int matches;
    } cases[] = {{"Open Sesame", 1}, {"open sesame", 0}, {"Open Sesame ", 0}, {"", 0}};
    // Each record carries its own salt, so both accept the same text although their hashes differ.
    // Case and a trailing space count.
    for (const auto& c : cases) {
        EXPECT_EQ(check_console_password(c.text, &first), c.matches) << c.text;
        EXPECT_EQ(check_console_password(c.text, &second), c.matches) << c.text;
    }
    // An empty password is a lock like any other.
    console_password_hash empty;
    ASSERT_EQ(hash_console_password("", &empty), 1);
    EXPECT_EQ(check_console_password("", &empty), 1);
    EXPECT_EQ(check_console_password(" ", &empty), 0);
}

TEST(ConsolePasswordHash, LineFormRoundTripsAndDamageIsRefused) {
    console_password_hash record;
    ASSERT_EQ(hash_console_password("pw", &record), 1);
    char line[160];
    format_console_password_hash(&record, line, sizeof line);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(std::string(line).rfind("pbkdf2-sha256$20000$", 0), 0u) << line;
    console_password_hash read;
    // A line end read along with the line is tolerated.
    ASSERT_EQ(parse_console_password_hash((std::string(line) + "\r\n").c_str(), &read), 1);
    EXPECT_EQ(check_console_password("pw", &read), 1);

    std::string good = line;
    // The prefix up to the second dollar sign is 20 characters long, so substr(20) starts at the
    // salt. The cases include a line one character short, one too long, a count of 0 and a foreign
    // character at index 30.
    for (std::string damaged : {std::string("Kv7#qZ2m"), good.substr(0, good.size() - 1), good + "0",
                                "pbkdf2-sha256$0$" + good.substr(20), good.substr(0, 30) + "x" + good.substr(31),
                                std::string("pbkdf2-sha256$20000$$")}) {
        EXPECT_EQ(parse_console_password_hash(damaged.c_str(), &read), 0) << damaged;
    }
}

// Each test gets a new scratch directory as program directory, so it starts without a lock file.
class ConsoleLockFile : public ::testing::Test {
protected:
    void SetUp() override { set_program_directory(dir.path().c_str()); }
    void write_lock_file(const std::string& text) { testsupport::write_file(dir.file("Q32PASS.DAT"), text); }
    testsupport::ScratchDir dir{"lock"};
};

TEST_F(ConsoleLockFile, MissingFileLeavesTheConsoleUnlocked) {
    EXPECT_EQ(load_console_lock(), 1);
    // Null means no lock, not a failure. The next test gets null too but with a result of 0, so
    // callers need the return value to tell the two apart.
    EXPECT_EQ(startup_console_lock(), nullptr);
}

TEST_F(ConsoleLockFile, IncompleteOrUnhashedFileStopsTheStart) {
    for (const char* text : {"", "12345\n", "12345\nscrambled old form\n"}) {
        write_lock_file(text);
        EXPECT_EQ(load_console_lock(), 0) << text;
        EXPECT_EQ(startup_console_lock(), nullptr) << text;
    }
}

TEST_F(ConsoleLockFile, SavedPasswordLocksTheNextStartAndIsNotInTheFile) {
    ASSERT_EQ(save_startup_console_password("Open Sesame"), 1);
    std::string file = testsupport::read_file(dir.file("Q32PASS.DAT"));
    EXPECT_EQ(file.find("Sesame"), std::string::npos) << file;
    EXPECT_TRUE(testsupport::file_names(dir.file("*.*")).size() == 1) << "no temporary file left";
    // Loading again takes the lock from the saved file, as the next start would.
    ASSERT_EQ(load_console_lock(), 1);
    ASSERT_NE(startup_console_lock(), nullptr);
    EXPECT_EQ(check_console_password("Open Sesame", startup_console_lock()), 1);
    EXPECT_EQ(check_console_password("Open sesame", startup_console_lock()), 0);

    // A read-only file is not replaced: the old lock stays.
    SetFileAttributesA(dir.file("Q32PASS.DAT").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(save_startup_console_password("Another"), 0);
    // Cleared again because Windows refuses to delete a read-only file, which would get in the way
    // of removing the directory.
    SetFileAttributesA(dir.file("Q32PASS.DAT").c_str(), FILE_ATTRIBUTE_NORMAL);
    // Reloaded so that the check concerns the file on disk, not the lock already in memory.
    ASSERT_EQ(load_console_lock(), 1);
    EXPECT_EQ(check_console_password("Open Sesame", startup_console_lock()), 1);
}

}  // namespace
