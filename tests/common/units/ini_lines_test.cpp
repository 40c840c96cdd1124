/*
 * Covers the two steps of reading an INI file: finding a section in an open stream and splitting a
 * line into key and value. The split test runs from a table, while the section test makes several
 * searches on one stream, so each search starts from wherever the last one left off.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/text/ini_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(IniLines, SplitTable) {
    // The first separator splits the line, so later ones stay in the value, and a separator after
    // # does not count. Quotes around a value are dropped, even when the closing one is absent.
    struct {
        const char* line;
        char separator;
        int result;
        const char* key;
        const char* value;
    } cases[] = {
        {"  LOGFILE :  C:\\MAIL\\LOG.TXT   # the job log", ':', 1, "LOGFILE", "C:\\MAIL\\LOG.TXT"},
        {"name = \"quoted value\"", '=', 1, "name", "quoted value"},
        {"name = \"open quote", '=', 1, "name", "open quote"},
        {"DAEMON:SKORVEL.DLL: example.com", ':', 1, "DAEMON", "SKORVEL.DLL: example.com"},
        {"key:", ':', 1, "key", ""},
        {": value", ':', 1, "", "value"},
        {"no separator here", ':', 0, "", ""},
        {"# key: in a comment", ':', 0, "", ""},
        {"key # comment: not a separator", ':', 0, "", ""},
        {"\tTAB\t:\tx\r\n", ':', 1, "TAB", "x"},
    };
    for (const auto& c : cases) {
        char key[kIniLineLength] = "", value[kIniLineLength] = "";
        EXPECT_EQ(split_ini_line(c.line, key, value, c.separator), c.result) << c.line;
        // For a line that does not split, the key and value in the table are only fillers and are
        // not compared.
        if (c.result) {
            EXPECT_STREQ(key, c.key) << c.line;
            EXPECT_STREQ(value, c.value) << c.line;
        }
    }
}

TEST(IniLines, SplitReadsAtMost179Characters) {
    std::string line = "KEY: " + std::string(300, 'v');
    char key[kIniLineLength], value[kIniLineLength];
    ASSERT_EQ(split_ini_line(line.c_str(), key, value, ':'), 1);
    // The limit covers the whole line: "KEY: " takes 5 of the 179 characters and leaves 174 for
    // the value.
    EXPECT_EQ(std::string(value).size(), 179u - 5u);
}

TEST(IniLines, SeekSection) {
    testsupport::ScratchDir dir("ini");
    std::string path = dir.file("T.INI");
    // 251 characters stand before "[Fake]", so it is not at the start of its line and must not be
    // taken for a header.
    std::string long_line = "x" + std::string(250, 'y') + "[Fake]\n";
    ASSERT_TRUE(testsupport::write_file(path,
        "[general]\nMYNAME: host\n" + long_line + "[Spaced] \nA: 1\n[Tolvane]\nPOLL: 10\n[Last]"));
    FILE* stream = fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char line[kIniLineLength];

    ASSERT_EQ(seek_ini_section(stream, "GENERAL"), 1);  // lower-case header, upper-case name
    // A successful search leaves the stream just after the header, so the next read gives the
    // section's first line.
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "MYNAME: host\n");

    ASSERT_EQ(seek_ini_section(stream, "tolvane"), 1);
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "POLL: 10\n");

    // This section lies before [Tolvane] in the file, so it is found only because the search goes
    // back to the start.
    EXPECT_EQ(seek_ini_section(stream, "Spaced"), 1);  // blanks after the bracket do not count
    EXPECT_EQ(seek_ini_section(stream, "Fake"), 0);    // tail of an over-long line
    EXPECT_EQ(seek_ini_section(stream, "Last"), 1);    // no line end at the end of file
    EXPECT_EQ(seek_ini_section(stream, "Missing"), 0);
    fclose(stream);
}

}  // namespace
