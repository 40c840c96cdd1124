// The [Quillon] section: what the reader keeps, what the writer gives back
// with the shipped line formats, and the administrator password file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/store/robot/robot_settings.h"
#include "mailcore/store/robot/robot_time.h"
#include "tests/store/lists/list_fixture.h"

namespace {

// Feeds settings text, password files and date strings to the robot's readers and compares the
// results with fixed expectations. Settings text goes through a scratch file opened in binary
// mode, so the CR LF line ends reach the reader unchanged. The writer and the password check take
// no settings argument and work on what set_robot_settings last installed, so each test installs
// its settings before the call and puts the defaults back at the end.
robot_settings parse(const std::string& ini) {
    testsupport::ScratchDir dir("quillon");
    testsupport::write_file(dir.file("TOLVANE.INI"), ini);
    FILE* file = std::fopen(dir.file("TOLVANE.INI").c_str(), "rb");
    robot_settings settings = parse_robot_settings(file);
    if (file) std::fclose(file);
    return settings;
}

TEST(RobotSettings, SectionIsReadToItsEndAndUnknownKeysIgnored) {
    // The same keys stand under neighbouring sections as decoys: QUILLON under [General] and
    // SEND_DIR under [Statistics] must not win. The section header is in lower case, the name
    // loses its # remark, and the quoted path keeps its space but not its quotes.
    robot_settings s = parse(
        "[General]\r\nQUILLON: wrong\r\n[quillon]\r\nQUILLON: robot # the name\r\nHELPFILE: \"C:\\Help Files\\help.txt\"\r\n"
        "LOOKUPFILE: look.tol\r\nLOGFILE: robot~Y~M.log\r\nSEND_DIR: C:\\send\r\nNOLIST: yes\r\nNOTIFY: C:\\notify\r\n"
        "LOCAL_ONLY: N\r\nADMIN_PASSWORDS: admin.pw\r\nSTRANGE: kept out\r\n[Statistics]\r\nSEND_DIR: other\r\n");
    EXPECT_EQ(s.name, "robot");
    EXPECT_EQ(s.help_file, "C:\\Help Files\\help.txt");
    EXPECT_EQ(s.lookup_file, "look.tol");
    EXPECT_EQ(s.log_file, "robot~Y~M.log");
    EXPECT_EQ(s.send_dir, "C:\\send");
    EXPECT_TRUE(s.no_list);
    EXPECT_EQ(s.notify_dir, "C:\\notify");
    EXPECT_FALSE(s.local_only);
    EXPECT_EQ(s.admin_passwords, "admin.pw");
    // Without the robot's section the name stays empty.
    EXPECT_EQ(parse("[General]\r\nMYNAME: h\r\n").name, "");
}

TEST(RobotSettings, WriterGivesBackWhatTheReaderTakesWithTheShippedFormats) {
    ASSERT_EQ(open_resource_file(listtest::program_file("TOLVANE.DAT").c_str(), 1, nullptr), 1);
    resource_string_list* formats = load_resource_string_list(6, nullptr);
    ASSERT_NE(formats, nullptr);
    robot_settings s;
    s.name = "robot";
    s.help_file = "C:\\help.txt";
    s.local_only = true;
    s.notify_dir = "C:\\notify";
    set_robot_settings(s);
    testsupport::ScratchDir dir("quillon");
    std::string path = dir.file("out.ini");
    FILE* out = std::fopen(path.c_str(), "wb");
    // The writer gives only the key lines, so the section header has to be put in first for parse
    // to find them again.
    std::fputs("[Quillon]\r\n", out);
    write_robot_settings(out, formats);
    std::fclose(out);
    std::string written = testsupport::read_file(path);
    // Settings left empty, and no_list left off, produce no line at all.
    EXPECT_EQ(written, "[Quillon]\r\nQUILLON: robot\r\nHELPFILE: C:\\help.txt\r\nNOTIFY: C:\\notify\r\nLOCAL_ONLY: Y\r\n");
    robot_settings back = parse(written);
    EXPECT_EQ(back.name, "robot");
    EXPECT_EQ(back.notify_dir, "C:\\notify");
    EXPECT_TRUE(back.local_only);
    EXPECT_FALSE(back.no_list);

    // A format that is not its key's line writes nothing of its own.
    char* saved = formats->strings[3];
    char wrong[] = "HELPFILE: %s";
    // One replaced entry is enough to leave the whole file empty, although the name, help file,
    // notify directory and local_only are still installed.
    formats->strings[3] = wrong;
    out = std::fopen(path.c_str(), "wb");
    write_robot_settings(out, formats);
    std::fclose(out);
    EXPECT_EQ(testsupport::read_file(path), "");
    // The list gets its own pointer back before it is freed, so it no longer refers to the local
    // array.
    formats->strings[3] = saved;
    tracked_free(formats);
    set_robot_settings(robot_settings{});
    close_resource_file(nullptr);
}

TEST(RobotSettings, AdministratorPasswordsComeOnlyFromTheirFile) {
    testsupport::ScratchDir dir("quillon");
    std::string file = dir.file("ADMIN.PW");
    // The lines cover a comment, a blank line, a password with blanks and a remark around it, an
    // overlong line, and a last line ending in a bare LF.
    testsupport::write_file(file, "# comment line\r\n\r\n  Secret1   ; the first\r\n" + std::string(300, 'x') +
                                      "\r\n#hidden\r\nsecond\n");
    robot_settings s;
    EXPECT_EQ(is_admin_password("secret1"), 0);  // no file named
    s.admin_passwords = file;
    set_robot_settings(s);
    // Matching ignores case and takes only the trimmed text before the semicolon. The blank line
    // must not make an empty password valid, and ten x's must not match as a piece of the 300.
    struct {
        const char* text;
        int expected;
    } cases[] = {
        {"secret1", 1}, {"SECRET1", 1}, {"second", 1}, {"", 0}, {"hidden", 0}, {"#hidden", 0},
        {"the first", 0}, {"Secret1   ; the first", 0}, {"xxxxxxxxxx", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(is_admin_password(c.text), c.expected) << c.text;
    // The overlong line does not count even when it is given in full.
    EXPECT_EQ(is_admin_password(std::string(300, 'x').c_str()), 0);
    s.admin_passwords = dir.file("MISSING.PW");
    set_robot_settings(s);
    EXPECT_EQ(is_admin_password("secret1"), 0);
    set_robot_settings(robot_settings{});
}

// Two-digit years turn at 80: 79 gives 2079 and 80 gives 1980. Every field needs exactly two
// digits, so 1:05 and a four-digit year fail, as does 29 February in 2025, which is no leap year.
TEST(RobotTime, DueTimesParseOnlyRealDates) {
    struct {
        const char* date;
        const char* time;
        int ok;
        int year;
    } cases[] = {
        {"26-12-17", "14:05", 1, 2026}, {"79-01-01", "00:00", 1, 2079}, {"80-01-01", "23:59", 1, 1980},
        {"24-02-29", "12:00", 1, 2024}, {"25-02-29", "12:00", 0, 0},    {"26-13-01", "12:00", 0, 0},
        {"26-12-17", "24:00", 0, 0},    {"26-12-17", "12:60", 0, 0},    {"2026-12-17", "12:00", 0, 0},
        {"26-12-17", "1:05", 0, 0},     {"26/12/17", "12:00", 0, 0},    {"26-12-17x", "12:00", 0, 0},
    };
    for (const auto& c : cases) {
        robot_due_time due{};
        EXPECT_EQ(parse_robot_due_time(c.date, c.time, &due), c.ok) << c.date << " " << c.time;
        if (c.ok) {
            EXPECT_EQ(due.year, c.year);
        }
    }
    robot_due_time due{};
    ASSERT_EQ(parse_robot_due_time("00-01-01", "00:00", &due), 1);
    // 1970 to 2000 is 30 * 365 + 7 leap days = 10957 days, times 86400 = 946684800, so the time is
    // counted without any zone offset.
    EXPECT_EQ(due.seconds, 946684800);
}

}  // namespace
