/*
 * Extracts single parts of mail messages to files, or rewrites a message without one of its parts,
 * and compares the resulting bytes. The fixture writes one message to disk, parses it and flattens
 * the part list into nodes, so that tests pick a part by index. Extraction reads through the open
 * message handle, while deletion takes the path of the message file and writes a new file. A
 * table-driven test then repeats the extraction on stored messages, finding parts by section
 * number.
 */
#include <string>
#include <vector>

#include "mailcore/store/parts/part_files.h"
#include "tests/store/mime/mime_fixture.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;

// Parsing this gives five nodes in order: 0 the multipart, 1 the quoted-printable text, 2 the
// base64 bytes, 3 the enclosed message and 4 its text. The indexes and byte-exact results in the
// tests depend on this layout.
const std::string kMessage =
    "From: a@example.com\r\n"
    "Subject: parts\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed;\r\n"
    "  boundary=\"sep\"\r\n"
    "\r\n"
    "--sep\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Gr=FC=DFe, 1+1=3D2 and a soft=\r\n"
    " break.\r\n"
    "--sep\r\n"
    "Content-Type: application/octet-stream; name=\"b.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAEC/w==\r\n"
    "--sep\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "Subject: inner\r\n"
    "\r\n"
    "first paragraph\r\n"
    "\r\n"
    "second paragraph\r\n"
    "--sep--\r\n";

class PartFiles : public MimeTest {
protected:
    void SetUp() override {
        MimeTest::SetUp();
        path = make("parts.eml", kMessage);
        handle = msgfile_open(path.c_str(), 0);
        // A usable handle is positive. gtest runs TearDown even when an assertion here fails, so
        // the cleanup may then see the members' initial values.
        ASSERT_GT(handle, 0);
        ASSERT_EQ(parse_message_parts(handle, &parts), 1);
        for (list_node* node = parts.first; node; node = node->next) nodes.push_back(node);
        ASSERT_EQ(nodes.size(), 5u);  // multipart, text, binary, message, its text
    }
    void TearDown() override {
        dlist_clear(&parts);
        msgfile_close(handle);
        MimeTest::TearDown();
    }
    // Index and flags both go into the file name, so extractions of one part with different flags
    // write separate files.
    std::string extract(int index, int flags) {
        std::string out = dir.file("out" + std::to_string(index) + "_" + std::to_string(flags));
        EXPECT_EQ(extract_part_to_file(handle, nodes[index], out.c_str(), flags), 1);
        return read_file(out);
    }

    std::string path;
    msgfile_handle handle = 0;
    list_header parts{};
    std::vector<list_node*> nodes;
};

TEST_F(PartFiles, ExtractDecodesTheBodyAndKeepsHeadersAsTheyStand) {
    // =FC and =DF become single bytes, =3D becomes "=", and the soft break joins the two lines.
    // The literal is split before the e because a C++ hex escape would otherwise take it as
    // another digit.
    EXPECT_EQ(extract(1, EXTRACT_NO_CHARSET), "Gr\xFC\xDF" "e, 1+1=2 and a soft break.\n");
    // The part's own Content fields take the place of the multipart Content-Type in the outer
    // header.
    EXPECT_EQ(extract(1, EXTRACT_WITH_HEADER | EXTRACT_NO_CHARSET),
              "From: a@example.com\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=iso-8859-1\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
              "Gr\xFC\xDF" "e, 1+1=2 and a soft break.\n");
    // AAEC/w== decodes to 00 01 02 FF; the explicit length keeps the leading zero byte from ending
    // the string.
    EXPECT_EQ(extract(2, 0), std::string("\x00\x01\x02\xFF", 4));
    // A message part comes without the outer header; an undecoded part can
    // stop after its first paragraph.
    // The line break before the boundary line is the boundary's.
    EXPECT_EQ(extract(3, EXTRACT_WITH_HEADER),
              "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\nfirst paragraph\r\n\r\nsecond paragraph");
    EXPECT_EQ(extract(4, EXTRACT_FIRST_PARAGRAPH), "first paragraph\r\n\r\n");
    EXPECT_EQ(extract_part_to_file(handle, nodes[1], "Z:\\no\\such\\dir\\x", 0), 0);
}

TEST_F(PartFiles, DeleteLeavesANoticeOrClosesTheMultipartSilently) {
    std::string out = dir.file("deleted.eml");
    ASSERT_EQ(delete_message_part(path.c_str(), nodes[2], out.c_str(), 0), 1);
    std::string text = read_file(out);
    EXPECT_NE(text.find("--sep\r\n\r\nContent-description: Deleted section\r\n\r\n"
                        "This section of the message has been deleted by the mail system -\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   Content type:         application/octet-stream\r\n"
                        "   Content description:  (None)\r\n"
                        "   Filename:             b.bin\r\n\r\n--sep\r\nContent-Type: message/rfc822\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("AAEC"), std::string::npos);

    // This deletion starts again from the file at path, not from the last result, so the binary
    // part is back.
    ASSERT_EQ(delete_message_part(path.c_str(), nodes[3], out.c_str(), DELETE_PART_SILENTLY), 1);
    text = read_file(out);
    // The last 19 characters are 10 for the base64 line and 9 for the closing boundary, line
    // breaks included. Nothing stands between them, so no notice was left.
    EXPECT_EQ(text.substr(text.size() - 19), "AAEC/w==\r\n--sep--\r\n");
    EXPECT_EQ(text.find("inner"), std::string::npos);

    // The part inside the message does not follow a boundary line.
    EXPECT_EQ(delete_message_part(path.c_str(), nodes[4], out.c_str(), 0), -1);
    // The earlier calls left a file under this name; the refused deletion must not leave it there.
    EXPECT_FALSE(file_exists(out));
}

// Parts of the data messages, extracted as Python's email package gives
// them (message_from_bytes(...).get_payload(decode=True)): after a nested
// multipart inside a forwarded message, in a multipart that never closes,
// and split at a boundary longer than the part record keeps.
TEST(PartFilesLike, PythonsEmailPackage) {
    struct wanted {
        const char* file;
        const char* section;
        std::string bytes;
    };
    const wanted kParts[] = {
        {"after_nested_multipart.eml", "2.2", "fifty-eight bytes of attachment text, two lines:\r\nend."},
        {"after_nested_multipart.eml", "2.1.2", "<p>html</p>"},
        {"after_nested_multipart.eml", "1", "see the forwarded message"},
        // The inner multipart never closes: the outer closing boundary ends
        // the part, and the epilogue after it is no part of it.
        {"inner_never_closed.eml", "2.2", "fifty-eight bytes of attachment text; its multipart never closes."},
        {"long_boundary.eml", "1", "text before the attachment"},
        {"long_boundary.eml", "2", std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0", 12)},
    };
    testsupport::ScratchDir dir{"like"};
    for (const wanted& w : kParts) {
        SCOPED_TRACE(std::string(w.file) + " " + w.section);
        msgfile_handle handle = msgfile_open(testsupport::data_path(w.file).c_str(), 0);
        ASSERT_GT(handle, 0);
        list_header parts{};
        ASSERT_EQ(parse_message_parts(handle, &parts), 1);
        list_node* found = nullptr;
        for (list_node* node = parts.first; node; node = node->next)
            if (std::string(node_part(node)->section) == w.section) found = node;
        ASSERT_NE(found, nullptr);
        // One name serves all rows, so each extraction has to replace the previous output
        // completely.
        std::string out = dir.file("part");
        EXPECT_EQ(extract_part_to_file(handle, found, out.c_str(), EXTRACT_NO_CHARSET), 1);
        EXPECT_EQ(read_file(out), w.bytes);
        dlist_clear(&parts);
        msgfile_close(handle);
    }
}

}  // namespace
