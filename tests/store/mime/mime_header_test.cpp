/*
 * Parses whole messages into header records and decodes bodies from them, first with small
 * messages made up on the spot and then with samples from Python's email package. Parsing fills
 * one record for the message and, for a multipart, a list of child records that is released with
 * mime_free_tree. The types, subtypes and encodings in a record are numbers, and charset and
 * boundary share one field. The tests on real messages skip themselves when the samples are not
 * there.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/mime/mime_header.h"
#include "mime_fixture.h"
#include "tests/store/support/python_email_data.h"

namespace {

using testsupport::read_file;

class MimeHeader : public MimeTest {
protected:
    void parse(const std::string& path, mime_header_record* record) {
        msgfile_handle handle = msgfile_open(path.c_str(), 0);
        ASSERT_GT(handle, 0) << path;
        EXPECT_EQ(mime_parse_header(handle, record), 1);
        // The handle is closed before the caller looks at the record, so a parsed record must not
        // depend on the open message.
        msgfile_close(handle);
    }
    // Returns pointers into the record's own list, in message order. They become invalid once
    // mime_free_tree has run on that record.
    static std::vector<mime_header_record*> children(mime_header_record* record) {
        std::vector<mime_header_record*> out;
        list_header* list = &record->params.children;
        for (list_node* node = list->first; node; node = node->next)
            out.push_back(static_cast<mime_header_record*>(dlist_element(list, node)));
        return out;
    }
};

TEST_F(MimeHeader, TopLevelFields) {
    mime_header_record r;
    parse(make("a.txt",
               "Subject: x\r\n"
               "Content-Type: application/octet-stream; type=PDF;\r\n"
               "\tname=\"report \\\"final\\\".pdf\"\r\n"
               "Content-Transfer-Encoding: x-uuencode\r\n"
               "Content-Disposition: INLINE; X-Encryption=\"rot\"; x-encryption-flags=42\r\n"
               "Content-Description: =?ISO-8859-1?Q?Bericht_f=FCr_Mai?=\r\n"
               "\r\nbody\r\n"),
          &r);
    EXPECT_EQ(r.type, MIME_APPLICATION);
    EXPECT_EQ(r.subtype, 0);
    EXPECT_STREQ(r.type_name, "application");
    EXPECT_STREQ(r.subtype_name, "octet-stream");
    EXPECT_STREQ(r.params.type_param, "PDF");
    // The name comes from the name parameter on the folded line, with the quotes removed and the
    // escaped quotes inside it restored.
    EXPECT_STREQ(r.file_name, "report \"final\".pdf");
    EXPECT_EQ(r.encoding, MIME_ENC_UUENCODE);
    // The field says INLINE in capitals, so this keyword is matched without regard to case.
    EXPECT_EQ(r.is_inline, 1);
    EXPECT_STREQ(r.encryption, "rot");
    EXPECT_EQ(r.encryption_flags, 42u);
    // The description has passed through the encoded-word decoder: =FC becomes one byte and the
    // underscores become blanks.
    EXPECT_STREQ(r.description, "Bericht f\xFCr Mai");
}

TEST_F(MimeHeader, VocabularyPositions) {
    // The expected values are bare positions, so reordering a vocabulary would break these cases.
    // Text is 0 and application 3; under text, plain is 0 and html 2. Messages without usable MIME
    // fields come out as 0, 0, 0, the same as 7-bit text/plain. The type application/mac-binhex40
    // sets encoding 5 by itself, with no encoding field, just as x-binhex does.
    struct type_case {
        const char* header;
        int type, subtype, encoding;
    } cases[] = {
        {"Content-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: Quoted-Printable\n", 0, 2, 2},
        {"Content-Type: TEXT/plain\nContent-Transfer-Encoding: base64\n", 0, 0, 3},
        {"Content-Type: application/mac-binhex40\n", 3, 4, 5},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: x-binhex\n", 0, 0, 5},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n", 0, 0, 0},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: x-token\n", 0, 0, 4},
        {"Content-Type: model/vrml\n", 7, 0, 0},                  // unknown main type
        {"Content-Type: multipart/mixed\n", 0, 0, 0},             // no boundary: text/plain
        {"Content-Type: text\nContent-Transfer-Encoding: base64\n", 0, 0, 0},  // no subtype ends the scan
        {"Subject: no MIME at all\n", 0, 0, 0},
    };
    for (const type_case& c : cases) {
        mime_header_record r;
        parse(make("t.txt", std::string(c.header) + "\nbody\n"), &r);
        EXPECT_EQ(r.type, c.type) << c.header;
        EXPECT_EQ(r.subtype, c.subtype) << c.header;
        EXPECT_EQ(r.encoding, c.encoding) << c.header;
    }
    mime_header_record r;
    parse(make("c.txt", "Content-Type: text/plain; format=flowed; charset=\"ISO-8859-15\"\n\n"), &r);
    // In a text part the field named boundary holds the charset; parameters such as format are
    // passed over to reach it.
    EXPECT_STREQ(r.params.boundary, "ISO-8859-15");
}

TEST_F(MimeHeader, OnlyTheOutermostMultipartHasChildren) {
    mime_header_record r;
    // The message sets several traps: a line that merely begins like the boundary, an inner
    // multipart with a boundary of its own, and a further separator after the closing line. None
    // of them may add a child, which leaves exactly three.
    parse(make("m.txt",
               "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
               "preamble\n--outerx is no boundary\n"
               "--outer\nContent-Type: text/plain; charset=us-ascii\n\none\n"
               "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
               "--inner\nContent-Type: text/html\n\n<p>two</p>\n--inner--\n"
               "--outer\nContent-Type: message/rfc822\n\n"
               "From: Embedded Sender <e@x>\nSubject: inside\n\nthree\n"
               "--outer--  \nepilogue\n--outer\nContent-Type: text/html\n\n"),
          &r);
    EXPECT_EQ(r.type, MIME_MULTIPART);
    EXPECT_STREQ(r.params.boundary, "outer");
    auto parts = children(&r);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->type, MIME_TEXT);
    EXPECT_STREQ(parts[0]->params.boundary, "us-ascii");
    EXPECT_EQ(parts[1]->type, MIME_MULTIPART);
    EXPECT_EQ(parts[1]->subtype, 1);
    // The nested multipart is recognised with its type and subtype, but its own parts are not
    // collected.
    EXPECT_EQ(parts[1]->params.children.count, 0);
    EXPECT_EQ(parts[2]->type, MIME_MESSAGE);
    // For an embedded message the parser also reads the inner header, so sender and subject are at
    // hand without extracting the part.
    EXPECT_STREQ(parts[2]->embedded.from, "Embedded Sender");
    EXPECT_STREQ(parts[2]->embedded.subject, "inside");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(parts[i]->ordinal, i);
    mime_free_tree(&r);
    EXPECT_EQ(r.params.children.count, 0);
}

TEST_F(MimeHeader, DecodingSinglePartMessagesToFiles) {
    // With header_flag at 1 the header is copied in front of the decoded body, unchanged, so it
    // still names base64. Text comes out with CR LF line ends. A charset is translated for
    // quoted-printable and 8bit bodies, but not when no encoding is named. In the uuencoded case
    // the leading # stands for 3 bytes, and the result is written with no line end added.
    struct decode_case {
        const char* message;
        int header_flag;
        const char* file;
    } cases[] = {
        {"Content-Type: text/plain; charset=ISO-8859-15\nContent-Transfer-Encoding: quoted-printable\n\n"
         "=A4 5,-=\n each\n",
         0, "\x80 5,- each\r\n"},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGVsbG8K\n", 1,
         "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nhello\r\n"},
        {"Content-Type: text/plain; charset=IBM437\nContent-Transfer-Encoding: 8bit\n\ncaf\x82\n", 0,
         "caf\xE9\r\n"},
        {"Content-Type: text/plain; charset=IBM437\n\ncaf\x82\n", 0, "caf\x82\r\n"},  // 7bit: as it is
        {"Content-Type: text/plain\nContent-Transfer-Encoding: x-uue\n\nbegin 644 a\n#86)C\n`\nend\n", 0, "abc"},
    };
    for (const decode_case& c : cases) {
        msgfile_handle handle = msgfile_open(make("d.txt", c.message).c_str(), 0);
        char path[MAX_PATH];
        strcpy(path, dir.file("decoded.txt").c_str());
        EXPECT_EQ(decode_message_to_file(handle, path, c.header_flag), 1) << c.message;
        EXPECT_EQ(read_file(path), c.file) << c.message;
        msgfile_close(handle);
    }

    msgfile_handle handle = msgfile_open(make("t.txt", "Subject: x\n\nplain\n").c_str(), 0);
    // An empty path asks the function to choose a file name and write it back, so the buffer must
    // be writable and have room for a full path.
    char path[MAX_PATH] = "";
    EXPECT_EQ(decode_message_to_file(handle, path, 0), 1);
    EXPECT_NE(std::string(path).find(".TMP"), std::string::npos);
    EXPECT_EQ(read_file(path), "plain\r\n");
    // This file was not named by the test in its scratch folder, so it is deleted by hand.
    DeleteFileA(path);
    msgfile_close(handle);

    handle = msgfile_open(make("mp.txt", "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n").c_str(), 0);
    strcpy(path, dir.file("never.txt").c_str());
    // A multipart has no single body to decode: the result is 0, and no file may be created.
    EXPECT_EQ(decode_message_to_file(handle, path, 0), 0);
    EXPECT_FALSE(testsupport::file_exists(path));
    msgfile_close(handle);
}

TEST_F(MimeHeader, RealMultipartMessage) {
    SKIP_WITHOUT_PYTHON_EMAIL_DATA();
    mime_header_record r;
    parse(python_email_message("msg_10.txt"), &r);
    ASSERT_EQ(r.type, MIME_MULTIPART);
    auto parts = children(&r);
    ASSERT_EQ(parts.size(), 5u);
    // Encoding 0 stands both for 7bit and for a part that names no encoding.
    const int encodings[] = {0, MIME_ENC_QUOTED_PRINTABLE, MIME_ENC_BASE64, MIME_ENC_BASE64, 0};
    const int subtypes[] = {0, 2, 0, 0, 0};
    const char* charsets[] = {"us-ascii", "iso-8859-1", "iso-8859-1", "iso-8859-1", "iso-8859-1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(parts[i]->encoding, encodings[i]) << i;
        EXPECT_EQ(parts[i]->subtype, subtypes[i]) << i;
        EXPECT_STREQ(parts[i]->params.boundary, charsets[i]) << i;
    }
    mime_free_tree(&r);
}

TEST_F(MimeHeader, RealDigestsCarryTheEmbeddedSummaries) {
    SKIP_WITHOUT_PYTHON_EMAIL_DATA();
    for (const char* name : {"msg_28.txt", "msg_30.txt"}) {  // with and without the parts' Content-Type
        mime_header_record r;
        parse(python_email_message(name), &r);
        EXPECT_EQ(r.subtype, MIME_MULTIPART_DIGEST) << name;
        auto parts = children(&r);
        ASSERT_EQ(parts.size(), 2u) << name;
        for (mime_header_record* part : parts) {
            // In a digest, a part without a Content-Type counts as message/rfc822 rather than
            // text/plain, so both samples must give the same records.
            EXPECT_EQ(part->type, MIME_MESSAGE) << name;
            EXPECT_EQ(part->subtype, MIME_MESSAGE_RFC822) << name;
            EXPECT_STREQ(part->embedded.from, "cc@dd.org") << name;
            EXPECT_STREQ(part->embedded.subject, "ee") << name;
        }
        mime_free_tree(&r);
    }
}

TEST_F(MimeHeader, RealBase64AttachmentDecodes) {
    SKIP_WITHOUT_PYTHON_EMAIL_DATA();
    // The second part of msg_26 is a 630-byte bitmap; Python's own decoder
    // gives the digest below.
    std::string path = python_email_message("msg_26.txt");
    mime_header_record r;
    parse(path, &r);
    auto parts = children(&r);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_STREQ(parts[1]->file_name, "clock.bmp");
    EXPECT_EQ(parts[1]->encoding, MIME_ENC_BASE64);
    // Copied out because the next line frees the record's tree, while the boundary is still needed
    // for the search and the decoding below.
    std::string boundary = r.params.boundary;
    mime_free_tree(&r);

    msgfile_handle handle = msgfile_open(path.c_str(), 0);
    std::string line;
    int separators = 0;
    // The count is tested before the read, so no line is taken after the second separator and the
    // handle stands at the start of the second part's header.
    while (separators < 2 && msgfile_read_whole_line(handle, line))
        if (match_boundary_line(boundary.c_str(), line.c_str()) == BOUNDARY_SEPARATOR) ++separators;
    // Stops after the empty line, which leaves the handle on the first line of base64 data, where
    // the stream decoder expects to begin.
    while (msgfile_read_whole_line(handle, line) && line != "\n") {}  // the part's header
    std::string out = dir.file("clock.bmp");
    // Binary mode keeps the bitmap's bytes as they are; a translated LF would change both size and
    // digest.
    FILE* output = fopen(out.c_str(), "wb");
    EXPECT_EQ(base64_decode_stream(handle, output, nullptr, boundary.c_str()), 1);
    fclose(output);
    msgfile_close(handle);
    std::string bitmap = read_file(out);
    EXPECT_EQ(bitmap.size(), 630u);
    EXPECT_EQ(md5_of(bitmap), "36548028c4cb9dbb62f92e66f2f53ad1");
}

}  // namespace
