/*
 * Checks that one part of a multipart message can be pulled out into a file that stands as a
 * message of its own, with a summary filled in to match. A text part borrows the outer message's
 * header, while an embedded message brings its own. The fixture parses the sample message once,
 * and the tests hand its part records to the extraction together with the path and the boundary.
 * The single-file format module has to be installed first, since the summary's path and the later
 * removal of the file go through it.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "mailcore/store/mime/extract_part.h"
#include "mime_fixture.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;

// Lines end in a bare LF here, while the extracted files are expected with CR LF. The first part
// is plain HTML, the second a whole message.
const char kMessage[] =
    "From: Sender <s@x>\n"
    "Subject: parts\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed;\n"
    "\tboundary=\"sep\"\n"
    "\n"
    "preamble\n"
    "--sep\n"
    "Content-Type: text/html\n"
    "\n"
    "<p>one</p>\n"
    "--sep\n"
    "Content-Type: message/rfc822\n"
    "\n"
    "From: Inner Writer <i@y>\n"
    "Subject: inner\n"
    "Date: 3 Feb 2007 10:11:12 +0100\n"
    "\n"
    "inner body\n"
    "--sep--\n";

class ExtractPart : public MimeTest {
protected:
    void SetUp() override {
        // The base fixture comes first because it opens the resource file and sets the base
        // directory before anything is parsed.
        MimeTest::SetUp();
        ASSERT_EQ(install_format_module(FORMAT_SLOT_SINGLE_FILE, single_file_register, ""), 1);
        message = make("m.txt", kMessage);
        msgfile_handle handle = msgfile_open(message.c_str(), 0);
        ASSERT_EQ(mime_parse_header(handle, &record), 1);
        msgfile_close(handle);
        list_header* list = &record.params.children;
        // The collected pointers refer to elements of the record's own list, so they hold only
        // until mime_free_tree runs in TearDown.
        for (list_node* node = list->first; node; node = node->next)
            parts.push_back(static_cast<mime_header_record*>(dlist_element(list, node)));
        ASSERT_EQ(parts.size(), 2u);
    }
    void TearDown() override {
        mime_free_tree(&record);
        discard_format_modules();
        MimeTest::TearDown();
    }
    std::string message;
    mime_header_record record;
    std::vector<mime_header_record*> parts;
};

TEST_F(ExtractPart, TextPartKeepsTheMessageHeader) {
    message_summary summary{};
    summary.flags = MSG_MULTIPART | MSG_MIME;
    std::string out = dir.file("part.txt");
    ASSERT_EQ(extract_part_as_message(&summary, out.c_str(), message.c_str(), parts[0], "sep"), 1);
    // The outer Content-Type, with its folded boundary line, gives way to the part's own; the
    // other outer fields stay in their order.
    std::string expected = "From: Sender <s@x>\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: text/html\r\n\r\n<p>one</p>\r\n";
    EXPECT_EQ(read_file(out), expected);
    // The recorded size is the file's length plus 8, so it can't be compared directly with the
    // bytes on disk.
    EXPECT_EQ(summary.size, expected.size() + 8);
    EXPECT_EQ(summary.flags, MSG_MIME | MSG_HTML | MSG_READ);
    EXPECT_STREQ(summary.file_name, "part.txt");
    EXPECT_EQ(std::string(single_file_path(&summary)), out);
    // Detaching the message also deletes its file.
    EXPECT_EQ(single_file_folder_detach(&summary), 1);
    EXPECT_FALSE(file_exists(out));
}

TEST_F(ExtractPart, EmbeddedMessageBecomesTheMessage) {
    testsupport::ScratchDir scratch{"scr"};
    set_scratch_directory(scratch.path().c_str());
    message_summary summary{};
    // With no output path the function makes up a name in the scratch directory, which is why that
    // is set just before and reset just after.
    ASSERT_EQ(extract_part_as_message(&summary, nullptr, message.c_str(), parts[1], "sep"), 1);
    set_scratch_directory(nullptr);
    std::string path = single_file_path(&summary);
    EXPECT_EQ(path.substr(0, scratch.path().size()), scratch.path());
    EXPECT_EQ(path.substr(path.size() - 4), ".ZF$");
    EXPECT_EQ(read_file(path),
              "From: Inner Writer <i@y>\r\nSubject: inner\r\nDate: 3 Feb 2007 10:11:12 +0100\r\n\r\ninner body\r\n");
    EXPECT_STREQ(summary.from, "Inner Writer");
    EXPECT_STREQ(summary.subject, "inner");
    // Years count from 1900, so 2007 is stored as 107.
    EXPECT_EQ(summary.written_date.date.year, 107);
    EXPECT_EQ(summary.id[0], summary.file_name[0]);
    EXPECT_TRUE(summary.flags & MSG_READ);
    EXPECT_EQ(single_file_folder_detach(&summary), 1);
    EXPECT_FALSE(file_exists(path));
}

}  // namespace
