/*
 * Checks two directory scanners against a scratch folder of ordinary, hidden and system files and
 * one directory, and the name matchers and path helpers against tables of cases. Both scanners
 * work in the same order: a first call returns 0 with a match or a negative value without one,
 * further calls go on until they return nonzero, and a close ends the scan. The fixture helpers
 * classic and newer run that whole sequence, check the end states on the way and return the names
 * found, so that a test can compare sets and ignore the listing order.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/dir_scan.h"
#include "mailcore/engine/scan/find_files.h"
#include "mailcore/engine/scan/long_name_match.h"
#include "tests/support/test_support.h"

namespace {

using names = std::set<std::string>;

// The directory is called sub.txt so that it matches *.txt and only its attribute keeps it out of
// a scan. longname.html is there because its short name ends in .HTM.
class Scans : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"plain.txt", "readme.TXT", "hidden.txt", "system.txt", "noext", "page.htm",
                                 "longname.html"}) {
            // Each file contains its own name, so its size is the length of the name: 9 bytes for
            // plain.txt, 13 for longname.html.
            ASSERT_TRUE(testsupport::write_file(dir.file(name), name));
        }
        ASSERT_TRUE(SetFileAttributesA(dir.file("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(SetFileAttributesA(dir.file("system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
        ASSERT_TRUE(CreateDirectoryA(dir.file("sub.txt").c_str(), nullptr));
    }
    // Makes the two files ordinary again before the scratch folder is destroyed along with the
    // fixture.
    void TearDown() override {
        SetFileAttributesA(dir.file("hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(dir.file("system.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // Collects the names and checks the record on both paths. After a successful first call the
    // close returns 1; after a failed one the state is null and there is nothing to close. The
    // additional close at the end must return 0 in either case.
    names classic(const char* pattern, uint32_t mask) {
        names found;
        find_record record;
        if (find_first_file(dir.file(pattern).c_str(), &record, mask) == 0) {
            do found.insert(record.name);
            while (find_next_file(&record) == 0);
            EXPECT_EQ(find_close(&record), 1);
        } else {
            EXPECT_EQ(record.state, nullptr);
        }
        EXPECT_EQ(find_close(&record), 0);  // already closed
        return found;
    }

    names newer(const char* pattern, uint32_t mask, uint32_t flags) {
        names found;
        dir_scan_record record;
        if (dir_scan_first(dir.file(pattern).c_str(), &record, mask, flags) == 0) {
            do found.insert(record.name);
            while (dir_scan_next(&record) == 0);
            EXPECT_EQ(dir_scan_close(&record), 1);
        }
        // Asking for more on a closed or never opened scan has to report the end and not fail.
        EXPECT_EQ(dir_scan_next(&record), -1);
        return found;
    }

    testsupport::ScratchDir dir{"scan"};
};

// The mask adds to the result and does not restrict it: ordinary files are found with mask 0 and
// remain with each further bit, which admits the hidden, system or directory entries besides.
// Attributes not named in the mask keep an entry out.
TEST_F(Scans, ClassicScanFollowsDosAttributes) {
    struct {
        uint32_t mask;
        names expected;
    } cases[] = {
        {0, {"plain.txt", "readme.TXT"}},
        {FA_HIDDEN, {"plain.txt", "readme.TXT", "hidden.txt"}},
        {FA_SYSTEM, {"plain.txt", "readme.TXT", "system.txt"}},
        {FA_DIRECTORY, {"plain.txt", "readme.TXT", "sub.txt"}},
        {FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY, {"plain.txt", "readme.TXT", "hidden.txt", "system.txt", "sub.txt"}},
    };
    for (const auto& c : cases) EXPECT_EQ(classic("*.txt", c.mask), c.expected) << "mask " << c.mask;
    EXPECT_EQ(classic("*.none", FA_HIDDEN), names{});
    // The system also matches the 8.3 name LONGNA~1.HTM; the scan keeps long names only.
    EXPECT_EQ(classic("*.htm", 0), names{"page.htm"});
    // By DOS custom *.* includes names without a dot, so noext belongs to the result. The hidden
    // and system files and the directory stay out because of mask 0.
    EXPECT_EQ(classic("*.*", 0), (names{"plain.txt", "readme.TXT", "noext", "page.htm", "longname.html"}));
}

// Compares just the part of the pattern after the last slash or backslash, and ignores case. The
// system finds MG000001.QSBAK for *.QSB through its short name, whose extension is cut to three
// letters; such names must be refused here, or a scan for queue files would pick up others. A
// pattern that spells out a short name with ~ is the exception and is accepted.
TEST(LongNameMatches, Table) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"C:\\Q\\*.QSB", "MG000001.QSB", true},  {"C:\\Q\\*.QSB", "MG000001.QSBAK", false},
        {"QN_*.DLL", "qn_test.dll", true},           {"QN_*.DLL", "QN_TEST.DLLX", false},
        {"D:/x/MG*.QCF", "MG0001.QCF", true},        {"MG*.QCF", "MO0001.QCF", false},
        {"*.*", "noext", true},                      {"NAME.*", "NAME", true},
        {"*.101", "A.101", true},                    {"*.101", "A.1010", false},
        {"C:\\Q\\MG0000~1.QSB", "MG000001.QSBAK", true},  // one file named by its short name
    };
    for (const auto& c : cases) EXPECT_EQ(long_name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(Scans, ClassicScanFillsTheRecord) {
    find_record record;
    ASSERT_EQ(find_first_file(dir.file("plain.txt").c_str(), &record, 0), 0);
    EXPECT_STREQ(record.name, "plain.txt");
    EXPECT_EQ(record.size, 9u);
    EXPECT_NE(record.date, 0);  // DOS date of today
    // A DOS date keeps the years since 1980 in its top seven bits, above four bits for the month
    // and five for the day. A date in 2020 has 40 there, which the shift by 9 brings down.
    EXPECT_EQ(record.date >> 9, [] { SYSTEMTIME t; GetLocalTime(&t); return t.wYear - 1980; }());
    EXPECT_EQ(find_next_file(&record), -1);
    find_close(&record);
}

// With this mask the scan returns the label of the volume in place of files: one entry, carrying
// just the label attribute, after which the scan has ended. The close still returns 1, since a
// scan was open.
TEST_F(Scans, VolumeLabelScanDeliversOneEntry) {
    find_record record;
    ASSERT_EQ(find_first_file(dir.file("*.*").c_str(), &record, FA_VOLUME_LABEL), 0);
    EXPECT_EQ(record.attributes, FA_VOLUME_LABEL);
    const char* label = get_volume_label(dir.path().c_str());
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(record.name, label);
    EXPECT_EQ(find_next_file(&record), -1);
    EXPECT_EQ(find_close(&record), 1);
}

TEST_F(Scans, NewerScanMasksAndFilters) {
    struct {
        const char* pattern;
        uint32_t mask;
        uint32_t flags;
        names expected;
    } cases[] = {
        {"*.txt", 0, 0, {"plain.txt", "readme.TXT"}},
        {"*.txt", FA_HIDDEN, 0, {"plain.txt", "readme.TXT", "hidden.txt"}},
        {"*.txt", FA_HIDDEN, DSF_MASK_ONLY, {"hidden.txt"}},
        {"*.txt", FA_DIRECTORY, DSF_MASK_ONLY, {"sub.txt"}},
        // The system also matches 8.3 names (LONGNA~1.HTM); the filter keeps long names only.
        {"*.htm", 0, 0, {"page.htm"}},
        {"p*.htm", 0, 0, {"page.htm"}},
        // The filter is the whole last part, not what follows its first wildcard.
        {"pl?in.txt", 0, 0, {"plain.txt"}},
        {"rea?me.txt", 0, 0, {"readme.TXT"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(newer(c.pattern, c.mask, c.flags), c.expected) << c.pattern << " mask " << c.mask;
    }
    names all = newer("*.*", 0, 0);
    // The scan finds noext for *.* although match_file_name refuses that pair in its own table, so
    // the two must not be taken as having the same rules.
    EXPECT_TRUE(all.count("noext"));
    EXPECT_FALSE(all.count("sub.txt"));
}

// Times and short name are filled in on request. Without the flags the fields read 0 and empty, so
// a caller that needs them has to pass DSF_FILE_TIMES or DSF_SHORT_NAME.
TEST_F(Scans, NewerScanTimesAndShortNames) {
    dir_scan_record record;
    ASSERT_EQ(dir_scan_first(dir.file("plain.txt").c_str(), &record, 0, 0), 0);
    EXPECT_EQ(record.write_time, 0u);
    EXPECT_STREQ(record.short_name, "");
    dir_scan_close(&record);
    ASSERT_EQ(dir_scan_first(dir.file("longname.html").c_str(), &record, 0, DSF_FILE_TIMES | DSF_SHORT_NAME), 0);
    EXPECT_NE(record.write_time, 0u);
    EXPECT_NE(record.creation_time, 0u);
    EXPECT_NE(record.access_time, 0u);
    EXPECT_EQ(record.size, 13u);
    dir_scan_close(&record);
    EXPECT_EQ(dir_scan_first(dir.file("nothing*").c_str(), &record, 0, 0), -1);
    // A failed first call must leave no state behind, or a later close would act on a scan that
    // never began.
    EXPECT_EQ(record.state, nullptr);
}

TEST_F(Scans, OverlongPatternsAreRefused) {
    // Cut to MAX_PATH, the pattern would name another folder.
    std::string pattern = dir.path() + "\\" + std::string(300, 'x') + "\\*";
    dir_scan_record scan;
    EXPECT_EQ(dir_scan_first(pattern.c_str(), &scan, 0, 0), -1);
    EXPECT_EQ(scan.state, nullptr);
    find_record find;
    EXPECT_EQ(find_first_file(pattern.c_str(), &find, FA_DIRECTORY), -1);
    EXPECT_EQ(find.state, nullptr);
}

// A star stands for a run of characters, including none, and a question mark for exactly one. "*a"
// on "banana" needs the star to reach beyond the first a, up to the last one. Unlike in the scans,
// the dot in *.* is an ordinary character here, so noext does not match, and an empty filter
// matches the empty name alone.
TEST(MatchFileName, Table) {
    struct {
        const char* filter;
        const char* name;
        int match;
    } cases[] = {
        {"*", "anything", 1},       {"*", "", 1},          {"*.txt", "a.TXT", 1},   {"*.txt", "a.txt.bak", 0},
        {"?.c", "x.c", 1},          {"?.c", "xy.c", 0},    {"a*b*c", "aXbYbZc", 1}, {"a*b*c", "aXbYbZ", 0},
        {"*.*", "noext", 0},        {"*a", "banana", 1},   {"", "", 1},             {"", "x", 0},
        {"\xe4*", "\xc4rger", 1},  // the system's upper-casing covers accented letters
    };
    for (const auto& c : cases) EXPECT_EQ(match_file_name(c.filter, c.name), c.match) << c.filter << " " << c.name;
}

// The kinds are 0 for nothing there, 1 for a file and 2 for a directory or drive root, with or
// without a closing slash.
TEST_F(Scans, PathKinds) {
    ASSERT_TRUE(testsupport::write_file(dir.file("bare"), "x"));
    ASSERT_TRUE(SetFileAttributesA(dir.file("bare").c_str(), FILE_ATTRIBUTE_HIDDEN));  // no archive bit
    char missing_drive[] = "?:\\";
    DWORD drives = GetLogicalDrives();
    // Bit i stands for drive letter 'A' + i. The loop runs from Z down to C and overwrites earlier
    // finds, so the lowest free letter remains: with C and D in use it is E. When no letter is
    // free, the ? stays, which names no drive either.
    for (int i = 25; i >= 2; --i) {
        if (!(drives & (1u << i))) missing_drive[0] = static_cast<char>('A' + i);
    }
    // Without the archive bit a hidden file counts as nothing there; Wine
    // reports the archive bit on every file, Windows keeps what was set.
    auto hidden_kind = [](const std::string& path) {
        return (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_ARCHIVE) ? 1 : 0;
    };
    struct {
        std::string path;
        int kind;
    } cases[] = {
        {"C:\\", 2},
        {"c:/", 2},
        {missing_drive, 0},
        {dir.path(), 2},
        {dir.path() + "\\", 2},
        {dir.file("plain.txt"), 1},
        {dir.file("hidden.txt"), hidden_kind(dir.file("hidden.txt"))},
        {dir.file("bare"), hidden_kind(dir.file("bare"))},
        {dir.file("missing"), 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(path_kind(c.path.c_str()), c.kind) << c.path;
    // The fixture's TearDown does not know this file, so its attribute is reset here.
    SetFileAttributesA(dir.file("bare").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A separator is added only when the directory does not already end in a slash, backslash or
// colon. "C:" with "a" must give "C:a", since "C:\\a" would mean the root and not the drive's
// current folder.
TEST(CorePaths, JoinAndFind) {
    struct {
        const char* directory;
        const char* name;
        const char* joined;
    } cases[] = {
        {"", "a.txt", "a.txt"},           {"C:\\dir", "a.txt", "C:\\dir\\a.txt"},
        {"C:\\dir\\", "a.txt", "C:\\dir\\a.txt"}, {"C:/dir/", "a", "C:/dir/a"},
        {"C:", "a", "C:a"},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_STREQ(join_path(out, sizeof out, c.directory, c.name), c.joined);
    }
    // The joined path has 11 characters and needs 12 bytes with its terminator, but the buffer has
    // 8. The content set beforehand shows that a refused join empties the buffer and leaves no
    // partial path.
    char small[8] = "junk";
    EXPECT_EQ(join_path(small, sizeof small, "C:\\dir", "name"), nullptr);
    EXPECT_STREQ(small, "");

    testsupport::ScratchDir base("base");
    ASSERT_TRUE(testsupport::write_file(base.file("only-here.dll"), "x"));
    // From here on the base directory is the scratch folder, which find_system_file searches
    // besides the system directory.
    set_base_directory(base.path().c_str());
    char found[MAX_PATH];
    ASSERT_NE(find_system_file("only-here.dll", found, sizeof found), nullptr);
    EXPECT_EQ(std::string(found), base.file("only-here.dll"));
    ASSERT_NE(find_system_file("kernel32.dll", found, sizeof found), nullptr);  // the system directory
    EXPECT_EQ(find_system_file("no-such-library-anywhere.dll", found, sizeof found), nullptr);
    EXPECT_STREQ(base_dir_path(found, sizeof found, "X.INI"), base.file("X.INI").c_str());
}

}  // namespace
