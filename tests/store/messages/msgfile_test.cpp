/*
 * Checks reading message files through integer handles, from the limited handle table down to
 * single bytes, lines, header fields and saved copies. A file is opened either directly by path or
 * through a message summary that has been attached to the single-file pseudo-folder, which needs
 * the single-file format module. The fixture installs that module before a test and, when the test
 * ends, requires that no handle is left open. Attached summaries are detached again by the test
 * that attached them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "mailcore/store/messages/msgfile.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

class MessageFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(install_format_module(FORMAT_SLOT_SINGLE_FILE, single_file_register, ""), 1); }
    void TearDown() override {
        // Counted before the modules are discarded, so a test that forgets a close fails here and
        // does not hand a used table entry on to the next test.
        EXPECT_EQ(msgfile_open_count(), 0);
        discard_format_modules();
    }
    // Writes the bytes as given, line ends included, and returns the full path. Loops use the same
    // name again for each case, after closing the handle on the one before.
    std::string make(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        EXPECT_TRUE(write_file(path, bytes));
        return path;
    }
    testsupport::ScratchDir dir{"mf"};
};

// Fills the table with handles on one file, checks both ways a full table is reported, then frees
// one entry and takes it again.
TEST_F(MessageFile, TheTableHolds256Handles) {
    std::string path = make("m.txt", "Subject: x\n\nbody\n");
    std::vector<msgfile_handle> handles;
    for (int i = 0; i < MSGFILE_MAX_HANDLES; ++i) {
        msgfile_handle handle = msgfile_open(path.c_str(), 0);
        ASSERT_GT(handle, 0) << "open number " << i + 1;
        handles.push_back(handle);
    }
    // A full table gives 0, the usual failure value. With the flag for negative codes,
    // msgfile_open_message names the reason instead.
    EXPECT_EQ(msgfile_open(path.c_str(), 0), 0);
    message_summary summary{};
    ASSERT_EQ(single_file_folder_attach(&summary, path.c_str(), 0), 1);
    EXPECT_EQ(msgfile_open_message(&summary, MSGFILE_NEGATIVE_CODES), MSGFILE_NO_ENTRY);
    EXPECT_EQ(msgfile_open_message(&summary, 0), 0);

    // A freed entry is taken again.
    EXPECT_EQ(msgfile_close(handles.back()), 1);
    // The new handle replaces the closed one in the vector, so the loop below closes every entry
    // exactly once.
    handles.back() = msgfile_open_message(&summary, 0);
    EXPECT_GT(handles.back(), 0);
    for (msgfile_handle handle : handles) msgfile_close(handle);
    single_file_folder_detach(&summary);
}

// Passes the steps of opening a message one by one: no summary, a summary without a folder, then a
// folder whose module refuses the message. Without the flag the same refusal is plain 0.
TEST_F(MessageFile, OpenMessageFailureCodes) {
    message_summary summary{};
    EXPECT_EQ(msgfile_open_message(nullptr, MSGFILE_NEGATIVE_CODES), MSGFILE_NO_SUMMARY);
    EXPECT_EQ(msgfile_open_message(&summary, MSGFILE_NEGATIVE_CODES), MSGFILE_NO_MODULE);
    summary.folder = single_file_folder();  // in the pseudo-folder but not attached
    EXPECT_EQ(msgfile_open_message(&summary, MSGFILE_NEGATIVE_CODES), MSGFILE_MODULE_REFUSED);
    EXPECT_EQ(msgfile_open_message(&summary, 0), 0);
    EXPECT_EQ(msgfile_open(dir.file("missing").c_str(), 0), 0);
}

// The result of a seek tells how it was done: 1 means the position was already in the buffer, 2
// that the buffer was filled again, 0 that the position was refused.
TEST_F(MessageFile, SeeksInsideAndOutsideTheBuffer) {
    std::string bytes;
    // The letters repeat every 26 bytes, and the expected value is always taken from the same
    // string by position. The file is long enough that position 15000 lies outside the first
    // buffer.
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>('a' + i % 26);
    message_summary summary{};
    ASSERT_EQ(single_file_folder_attach(&summary, make("big.txt", bytes).c_str(), 0), 1);
    msgfile_handle handle = msgfile_open_message(&summary, 0);
    ASSERT_GT(handle, 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(msgfile_getc(handle), bytes[i]);
    EXPECT_EQ(msgfile_tell(handle), 100);
    EXPECT_EQ(msgfile_seek(handle, 0), 1);
    EXPECT_EQ(msgfile_getc(handle), 'a');
    EXPECT_EQ(msgfile_seek(handle, 15000), 2);
    EXPECT_EQ(msgfile_tell(handle), 15000);
    EXPECT_EQ(msgfile_getc(handle), bytes[15000]);
    EXPECT_EQ(msgfile_seek(handle, -1), 0);
    EXPECT_EQ(msgfile_seek(handle, 19999), 1);  // the refill holds 15000 to the end
    EXPECT_EQ(msgfile_getc(handle), bytes[19999]);
    EXPECT_EQ(msgfile_getc(handle), -1);
    // Position 10 lies before the 15000 where the buffer now starts, so it has to be filled again.
    EXPECT_EQ(msgfile_seek(handle, 10), 2);  // seeking clears the end
    EXPECT_EQ(msgfile_getc(handle), bytes[10]);
    msgfile_close(handle);
    single_file_folder_detach(&summary);
}

// Bytes come back as signed values, so 0x80 reads as 128 - 256 = -128. In the same way 0xFF would
// be -1 and look like the end of the file, so it is returned as 255.
TEST_F(MessageFile, GetcSkipsCarriageReturnsAndKeeps0xFF) {
    msgfile_handle handle = msgfile_open(make("b.bin", std::string("a\r\n\xFF\x80", 5)).c_str(), 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(msgfile_getc(handle), 'a');
    EXPECT_EQ(msgfile_getc(handle), '\n');
    EXPECT_EQ(msgfile_getc(handle), 255);
    EXPECT_EQ(msgfile_getc(handle), -128);
    EXPECT_EQ(msgfile_getc(handle), -1);
    msgfile_close(handle);
    EXPECT_EQ(msgfile_getc(handle), -1);  // closed: a bad handle
    // Handle 0 is answered differently from a closed one: 0 here, but -1 above.
    EXPECT_EQ(msgfile_getc(0), 0);
    // The handle is refused before the buffer is used, so the null pointer does no harm.
    EXPECT_EQ(msgfile_read(handle, nullptr, 1), -1);
    char line[8];
    EXPECT_EQ(msgfile_read_header_line(0, line, sizeof line), 0);
    EXPECT_EQ(msgfile_read_line(line, sizeof line, handle), nullptr);
}

// The reader cuts lines where delivery does (common/line_ends.h): LF, CR LF
// and a CR alone each end one line, also when a CR LF straddles the
// reader's buffer.
TEST_F(MessageFile, EveryLineEndReadsAsOneLineFeed) {
    // One byte short of a full buffer, the x run puts the CR in the last place of the first fill
    // and the LF at the start of the second.
    const std::string straddling = std::string(MSGFILE_BUFFER_SIZE - 1, 'x') + "\r\ny";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf", "a\r\nb", {"a\n", "b"}},
        {"lf", "a\nb\n", {"a\n", "b\n"}},
        {"cr_alone", "X-ZF\rFlags: 1\r", {"X-ZF\n", "Flags: 1\n"}},
        {"cr_cr_lf", "a\r\r\nb", {"a\n", "\n", "b"}},
        {"lf_cr", "a\n\rb", {"a\n", "\n", "b"}},
        {"straddling_buffer", straddling, {std::string(MSGFILE_BUFFER_SIZE - 1, 'x') + "\n", "y"}},
    };
    // Each line end comes back as a single LF, and a last line without one stays without. In
    // "a\r\r\nb" the first CR ends "a", and the CR LF after it ends an empty line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        msgfile_handle handle = msgfile_open(make("cr.txt", c.text).c_str(), 0);
        ASSERT_GT(handle, 0);
        std::vector<std::string> lines;
        for (std::string line; msgfile_read_whole_line(handle, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        msgfile_close(handle);
    }
    // A header read the same way: a CR inside a field name ends it.
    msgfile_handle handle = msgfile_open(make("h.txt", "X-ZF\rFlags: 16\r\n\rX-ZFDFrom: boss\r\n").c_str(), 0);
    ASSERT_GT(handle, 0);
    char line[64];
    EXPECT_GT(msgfile_read_header_line(handle, line, sizeof line), 0);
    EXPECT_STREQ(line, "X-ZF");
    EXPECT_GT(msgfile_read_header_line(handle, line, sizeof line), 0);
    EXPECT_STREQ(line, "Flags: 16");
    EXPECT_EQ(msgfile_read_header_line(handle, line, sizeof line), 0);  // the CR alone: the header's end
    // Whatever follows the end of the header is body text, even if it looks like a field.
    EXPECT_STREQ(msgfile_read_line(line, sizeof line, handle), "X-ZFDFrom: boss\n");
    msgfile_close(handle);
}

// Continuation lines are joined by dropping the line end and keeping the space or tab that starts
// the next line.
TEST_F(MessageFile, FoldedHeaderLineReadsAsOne) {
    msgfile_handle handle = msgfile_open(
        make("h.txt", "Subject: one\r\n two\r\n\tthree\r\nTo: x@y\r\n\r\nbody\r\n").c_str(), 0);
    ASSERT_GT(handle, 0);
    char line[128];
    // "Subject: one" is 12 characters, " two" adds 4, and the tab with "three" adds 6, which makes
    // 22. The length does not count the terminating null.
    EXPECT_EQ(msgfile_read_header_line(handle, line, sizeof line), 22);
    EXPECT_STREQ(line, "Subject: one two\tthree");
    EXPECT_GT(msgfile_read_header_line(handle, line, sizeof line), 0);
    EXPECT_STREQ(line, "To: x@y");
    EXPECT_EQ(msgfile_read_header_line(handle, line, sizeof line), 0);
    EXPECT_STREQ(msgfile_read_line(line, sizeof line, handle), "body\n");
    EXPECT_EQ(msgfile_read_line(line, sizeof line, handle), nullptr);

    EXPECT_EQ(msgfile_read_header_line(handle, line, 8), 0);  // at the end
    msgfile_seek(handle, 0);
    // A buffer of 8 has room for 7 characters and the null.
    EXPECT_EQ(msgfile_read_header_line(handle, line, 8), 7);  // cut, the rest consumed
    EXPECT_STREQ(line, "Subject");
    // Field names match in any case, and the value comes without the blank after the colon.
    EXPECT_STREQ(msgfile_find_header(handle, "to", line, sizeof line), "x@y");
    EXPECT_EQ(msgfile_find_header(handle, "Cc", line, sizeof line), nullptr);
    msgfile_close(handle);
}

// In the Q encoding an underscore stands for a space, so Keith_Moore is read as "Keith Moore".
TEST_F(MessageFile, FindHeaderDecodesEncodedWords) {
    message_summary summary{};
    ASSERT_EQ(single_file_folder_attach(
                  &summary, make("e.txt", "From: a@b\nSubject: =?US-ASCII?Q?Keith_Moore?=\n\n").c_str(), 0),
              1);
    char line[128];
    EXPECT_STREQ(message_find_header(&summary, "SUBJECT", line, sizeof line), "Keith Moore");
    // message_find_header works on a summary and closes the handle it needs by itself.
    EXPECT_EQ(msgfile_open_count(), 0);
    single_file_folder_detach(&summary);
}

TEST_F(MessageFile, LinesWithAndWithoutLineFeed) {
    std::string path = make("l.txt", "first line\nsecond\nlast without end");
    msgfile_handle handle = msgfile_open(path.c_str(), MSGFILE_LINES_WITHOUT_LF);
    // Room for 6 characters and the null: "first line" is cut to "first ", "second" just fits, and
    // "last without end" becomes "last w". Each call still moves on to the next line.
    char line[7];
    EXPECT_STREQ(msgfile_read_line(line, sizeof line, handle), "first ");  // the rest of the line is lost
    EXPECT_STREQ(msgfile_read_line(line, sizeof line, handle), "second");
    EXPECT_STREQ(msgfile_read_line(line, sizeof line, handle), "last w");
    EXPECT_EQ(msgfile_read_line(line, sizeof line, handle), nullptr);
    msgfile_close(handle);

    // Opened again without the flag, so the line feed is now part of the line.
    handle = msgfile_open(path.c_str(), 0);
    std::string whole;
    EXPECT_TRUE(msgfile_read_whole_line(handle, whole));
    EXPECT_EQ(whole, "first line\n");
    char raw[6] = {};
    EXPECT_EQ(msgfile_read(handle, raw, 5), 0);  // raw reads go around the buffer, which holds all
    msgfile_close(handle);
}

// The body starts after the first empty line. With no empty line there is no body and the saved
// file is empty; with an empty line at the very start everything after it is body. A last line
// without an end gets one when saved.
TEST_F(MessageFile, SavingWholeMessagesAndBodies) {
    struct save_case {
        const char* message;
        int flags;
        const char* saved;  // as read back in binary: text mode writes CR LF
    } cases[] = {
        {"A: 1\r\nB: 2\r\n\r\nbody 1\r\nbody 2\r\n", 0, "A: 1\r\nB: 2\r\n\r\nbody 1\r\nbody 2\r\n"},
        {"A: 1\r\nB: 2\r\n\r\nbody 1\r\nbody 2", MSGFILE_SAVE_BODY_ONLY, "body 1\r\nbody 2\r\n"},
        {"A: 1\r\nB: 2\r\nno empty line\r\n", MSGFILE_SAVE_BODY_ONLY, ""},
        {"\r\nonly body\r\n", MSGFILE_SAVE_BODY_ONLY, "only body\r\n"},
    };
    for (const save_case& c : cases) {
        message_summary summary{};
        ASSERT_EQ(single_file_folder_attach(&summary, make("s.txt", c.message).c_str(), 0), 1);
        std::string out = dir.file("out.txt");
        // Saving counts as successful even when there is no body to write.
        EXPECT_EQ(message_save_to_file(&summary, out.c_str(), c.flags), 1);
        EXPECT_EQ(read_file(out), c.saved) << c.message;
        single_file_folder_detach(&summary);
    }

    msgfile_handle handle = msgfile_open(make("a.txt", "X: y\n\nz\n").c_str(), 0);
    std::string out = dir.file("append.txt");
    ASSERT_TRUE(write_file(out, "before\r\n"));
    // The source has bare LFs, but the appended line ends in CR LF like the text already in the
    // file.
    EXPECT_EQ(msgfile_save_to_file(handle, out.c_str(), MSGFILE_SAVE_APPEND | MSGFILE_SAVE_BODY_ONLY), 1);
    EXPECT_EQ(read_file(out), "before\r\nz\r\n");
    // A target that cannot be created gives 0, and the handle remains open for the caller to
    // close.
    EXPECT_EQ(msgfile_save_to_file(handle, dir.file("no\\such\\dir.txt").c_str(), 0), 0);
    msgfile_close(handle);
}

TEST_F(MessageFile, DeleteAtCloseAndNewMailMark) {
    std::string path = make("d.txt", "x\n");
    // Opened by path, the handle has no summary behind it and so does not count as new mail.
    msgfile_handle handle = msgfile_open(path.c_str(), MSGFILE_DELETE_AT_CLOSE);
    EXPECT_EQ(msgfile_is_new_mail(handle), 0);
    msgfile_close(handle);
    EXPECT_FALSE(testsupport::file_exists(path));

    message_summary summary{};
    // Set before attaching, the mark must survive the attach, because msgfile_is_new_mail reports
    // it for the handle opened from this summary.
    summary.flags2 = MSG2_IN_NEW_MAIL_FOLDER;
    ASSERT_EQ(single_file_folder_attach(&summary, make("n.txt", "x\n").c_str(), 0), 1);
    handle = msgfile_open_message(&summary, 0);
    EXPECT_EQ(msgfile_is_new_mail(handle), 1);
    msgfile_close(handle);
    single_file_folder_detach(&summary);
}

}  // namespace
