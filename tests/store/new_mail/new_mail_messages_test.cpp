// Opening, reading, creating and deleting new-mail messages through the
// module's entries (the ones tolvane.exe exports by name).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/engine/files/file_copy.h"
#include "tests/store/new_mail/new_mail_fixture.h"

namespace {

using Messages = newmailtest::NewMail;

TEST_F(Messages, ReadAtMostOneByteLessThanTheBuffer) {
    const std::string text = "From: a@far.example\r\n\r\nHello there\r\n";
    // The From line takes 19 characters and the two line breaks after it 4, so the body starts at
    // offset 23, which is where the seek below goes.
    ASSERT_TRUE(put("Y0000001.CNM", text));
    message_summary s{};
    lstrcpynA(s.id, "Y0000001.CNM", sizeof s.id);
    int handle = _fpln_open_message(instance, nullptr, &s, -1, 0);
    ASSERT_GT(handle, 0);
    char buffer[8];
    // One byte of the given size is held back: a size of 1 reads nothing and leaves the position
    // alone, so the next read, with 8, still gets the first 7 bytes.
    EXPECT_EQ(_fpln_read(handle, buffer, 1), 0);
    EXPECT_EQ(_fpln_read(handle, buffer, sizeof buffer), 7);
    EXPECT_EQ(std::string(buffer, 7), text.substr(0, 7));
    EXPECT_EQ(module.tell(handle), 7);
    EXPECT_EQ(module.seek(handle, 23), 1);
    char rest[64];
    int count = _fpln_read(handle, rest, sizeof rest);
    EXPECT_EQ(std::string(rest, count), "Hello there\r\n");
    EXPECT_EQ(_fpln_write(handle, "x", 1), 0);  // opened for reading
    EXPECT_EQ(_fpln_close_message(handle), 1);
    // A handle is spent once closed: a second close, a close of -1 and a read from it each give 0.
    EXPECT_EQ(_fpln_close_message(handle), 0);
    EXPECT_EQ(_fpln_close_message(-1), 0);
    EXPECT_EQ(_fpln_read(handle, rest, sizeof rest), 0);
}

TEST_F(Messages, OpeningAMissingOrEscapingFileFails) {
    // A name that is not there, a step up to the parent, an absolute path and an empty id.
    for (const char* id : {"Y7777777.CNM", "..\\UP.CNM", "C:\\X.CNM", ""}) {
        message_summary s{};
        lstrcpynA(s.id, id, sizeof s.id);
        EXPECT_EQ(_fpln_open_message(instance, nullptr, &s, -1, 0), -1) << id;
    }
    EXPECT_EQ(_fpln_open_message(nullptr, nullptr, nullptr, -1, 0), -1);
}

TEST_F(Messages, AppendCreatesANewFileUnderAFreshName) {
    message_summary s{};
    // Only a starting value: after the close, size must be the 31 bytes written. The id is left
    // empty, and the call fills in id and file_name, the same name with and without .CNM.
    s.size = 40;
    int handle = _fpln_open_message(instance, nullptr, &s, -1, OPEN_MESSAGE_APPEND);
    ASSERT_GT(handle, 0);
    const std::string text = "From: new@far.example\r\n\r\nbody\r\n";
    EXPECT_EQ(_fpln_write(handle, text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
    EXPECT_EQ(_fpln_close_message(handle), 1);
    EXPECT_EQ(s.size, text.size());
    std::string id = s.id;
    ASSERT_GT(id.size(), 4u);
    EXPECT_EQ(id.substr(id.size() - 4), ".CNM");
    EXPECT_EQ(id.substr(0, id.size() - 4), std::string(s.file_name));
    EXPECT_EQ(testsupport::read_file(path(id)), text);

    // Replacing its file through the control entry, then deleting it.
    ASSERT_TRUE(put("source.txt", "From: other@far.example\r\n\r\nreplaced\r\n"));
    std::string source = path("source.txt");
    EXPECT_EQ(module.control(FMCTL_REPLACE_MESSAGE_FILE, instance, reinterpret_cast<intptr_t>(&s),
                             const_cast<char*>(source.c_str())),
              1);
    EXPECT_EQ(testsupport::read_file(path(id)), "From: other@far.example\r\n\r\nreplaced\r\n");
    EXPECT_EQ(module.delete_message(instance, &folder, &s), 1);
    EXPECT_FALSE(testsupport::file_exists(path(id)));
    // The file is already gone, so a second delete reports 0.
    EXPECT_EQ(module.delete_message(instance, &folder, &s), 0);
}

}  // namespace
