// Writing the store's state into a new-mail file: exactly one X-ZFFLAGS
// line before the empty line, every other byte as it was, the file's name
// kept, and nothing changed when the rewrite cannot be made.
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/scan/find_files.h"
#include "tests/store/new_mail/new_mail_fixture.h"

namespace {

using Update = newmailtest::NewMail;

// Fields left at zero show up in the written line: with MSG_READ alone it begins 128 0 0, followed
// by the id.
message_summary read_summary(const char* id, uint32_t flags, uint32_t flags2 = 0) {
    message_summary s{};
    lstrcpynA(s.id, id, sizeof s.id);
    s.flags = flags;
    s.flags2 = flags2;
    return s;
}

int count_files(const std::string& pattern) {
    int count = 0;
    find_record found{};
    // Both find calls give 0 when they found something, so a pattern without matches counts 0;
    // find_close is called in that case too.
    for (int more = find_first_file(pattern.c_str(), &found, 0) == 0; more; more = find_next_file(&found) == 0)
        ++count;
    find_close(&found);
    return count;
}

TEST_F(Update, MarkingReadWritesExactlyOneFlagsLineAndNothingElse) {
    // Starts with a second empty line and holds a line that looks like the store's own. Both must
    // survive, because the header ends at the first empty line.
    const std::string body = "\r\nBody line\r\nX-ZFFLAGS: in the body stays\r\n";
    const std::string flags_line = "X-ZFFLAGS: 128 0 0 Y0000001.CNM\r\n";
    struct Case {
        const char* what;
        std::string header;    // as stored
        std::string expected;  // header after marking read
    };
    // In the third case the continuation of the old line has to go with it; left behind, it would
    // become part of the From line above. In the last, the added line ends in CR LF although the
    // others do not.
    const Case cases[] = {
        {"no flags yet", "From: a@far.example\r\nSubject: s\r\n", "From: a@far.example\r\nSubject: s\r\n" + flags_line},
        {"one old line", "From: a@far.example\r\nX-ZFFLAGS: 0 0 0 Y0000001.CNM\r\nSubject: s\r\n",
         "From: a@far.example\r\nSubject: s\r\n" + flags_line},
        {"several, any case, folded", "x-zfflags: 0 0 0 A\r\nFrom: a@far.example\r\nX-ZFFlags: 4\r\n  folded\r\n",
         "From: a@far.example\r\n" + flags_line},
        {"bare line feeds kept", "From: a@far.example\nSubject: s\n", "From: a@far.example\nSubject: s\n" + flags_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string blank = c.header.find("\r\n") == std::string::npos ? "\n" : "\r\n";
        ASSERT_TRUE(put("Y0000001.CNM", c.header + blank + body));
        message_summary s = read_summary("Y0000001.CNM", MSG_READ);
        ASSERT_EQ(module.update_message(0, instance, &folder, &s), 1);
        std::string after = testsupport::read_file(path("Y0000001.CNM"));
        EXPECT_EQ(after, c.expected + blank + body);
        EXPECT_EQ(s.size, after.size());
        EXPECT_EQ(count_files(path("*.*")), 1);  // the name is kept, no temporary file is left
    }
}

TEST_F(Update, DisplayTextsHighFlagsAndHostileBytesPassThrough) {
    std::string long_line = "X-Long: " + std::string(100 * 1024, 'L') + "\r\n";
    // The explicit lengths, 12 here and 7 in the body, keep the embedded zero bytes; built from
    // the bare literal, the string would stop at the first one.
    std::string nul_line = std::string("X-Nul: a\0b\r\n", 12);
    std::string header = "From: a@far.example\r\nX-ZFDFROM: old\r\n" + long_line + nul_line + "X-ZFDSUBJECT: old\r\n";
    std::string body = "\r\n" + std::string("bin\0ary", 7) + std::string(5000, 'b') + "\r\n";
    ASSERT_TRUE(put("Y0000002.CNM", header + body));
    message_summary s = read_summary("Y0000002.CNM", MSG_READ | MSG_PROTECTED, 0x300);
    s.colour = 4;
    lstrcpynA(s.from, "New Sender", sizeof s.from);
    lstrcpynA(s.subject, "new subject", sizeof s.subject);
    ASSERT_EQ(module.update_message(NEW_MAIL_UPDATE_DISPLAY_TEXTS, instance, &folder, &s), 1);
    // The old display lines go from where they stood and the new ones are put at the end of the
    // header. The flags line holds flags, colour, flags2 and id, with flags as a signed number:
    // 0x80000080 is -2147483648 + 128 = -2147483520, and 0x300 is 768.
    EXPECT_EQ(testsupport::read_file(path("Y0000002.CNM")),
              "From: a@far.example\r\n" + long_line + nul_line +
                  "X-ZFDFROM: New Sender\r\nX-ZFDSUBJECT: new subject\r\nX-ZFFLAGS: -2147483520 4 768 Y0000002.CNM\r\n" +
                  body);

    // Read back, the flag word is the one written.
    std::vector<message_summary> listed = list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].flags, MSG_READ | MSG_PROTECTED);
    EXPECT_STREQ(listed[0].from, "New Sender");
}

TEST_F(Update, AllHeaderFileGetsNoLineAndMissingOrReadOnlyFilesFail) {
    // No empty line ends this header, so there is no place for the flags line; the update still
    // answers 1 and leaves the bytes alone.
    ASSERT_TRUE(put("Y0000003.CNM", "From: a@far.example\r\nSubject: no end"));
    message_summary s = read_summary("Y0000003.CNM", MSG_READ);
    EXPECT_EQ(module.update_message(0, instance, &folder, &s), 1);
    EXPECT_EQ(testsupport::read_file(path("Y0000003.CNM")), "From: a@far.example\r\nSubject: no end");

    message_summary missing = read_summary("Y9999999.CNM", MSG_READ);
    EXPECT_EQ(module.update_message(0, instance, &folder, &missing), 0);
    message_summary escaping = read_summary("..\\X.CNM", MSG_READ);
    EXPECT_EQ(module.update_message(0, instance, &folder, &escaping), 0);

    ASSERT_TRUE(put("Y0000004.CNM", "From: a@far.example\r\n\r\nbody\r\n"));
    SetFileAttributesA(path("Y0000004.CNM").c_str(), FILE_ATTRIBUTE_READONLY);
    message_summary locked = read_summary("Y0000004.CNM", MSG_READ);
    EXPECT_EQ(module.update_message(0, instance, &folder, &locked), 0);
    // Windows does not delete a read-only file, so the attribute has to come off before the file
    // can be removed.
    SetFileAttributesA(path("Y0000004.CNM").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(testsupport::read_file(path("Y0000004.CNM")), "From: a@far.example\r\n\r\nbody\r\n");
    EXPECT_EQ(count_files(path("*.TMP")), 0);
}

}  // namespace
