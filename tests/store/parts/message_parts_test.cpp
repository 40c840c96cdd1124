/*
 * Checks the part parser in two ways. Whole messages are parsed, printed one line per part and
 * compared with listings made by Python's email package, called the referee below; hand-built
 * messages check single fields, defaults, the nesting limit and very large input. Both go through
 * parse_file, which opens the file, runs the parser and copies the parts out, so the checks work
 * on plain values with the list and the handle already released.
 */
#include <windows.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mailcore/store/parts/message_parts.h"
#include "tests/store/mime/mime_fixture.h"
#include "tests/store/support/python_email_data.h"

namespace {

using testsupport::data_path;
using testsupport::read_file;

// Type names can be in capitals, as the default TEXT and PLAIN are, so listing folds them before
// the comparison.
std::string lower(std::string text) {
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

struct parsed {
    // Stays -1 when the file could not be opened; the parser's own answers seen here are 1 and,
    // past the nesting limit, 0.
    int result = -1;
    std::vector<message_part> parts;
};

parsed parse_file(const std::string& path) {
    parsed out;
    msgfile_handle handle = msgfile_open(path.c_str(), 0);
    if (handle <= 0) return out;
    list_header list;
    out.result = parse_message_parts(handle, &list);
    msgfile_close(handle);
    // Copied by value, because the list is cleared before the parts are looked at.
    for (list_node* node = list.first; node; node = node->next) out.parts.push_back(*part_of(&list, node));
    dlist_clear(&list);
    return out;
}

// The part list in the referee's form: "section|type/subtype|size" lines.
std::string listing(const parsed& p) {
    std::string out;
    for (const message_part& part : p.parts) {
        // A 15-byte body in section 1 gives "1|application/x-thing|15"; a container has "-" in
        // place of the size.
        out += std::string(part.section) + "|" + lower(std::string(part.type_name) + "/" + part.subtype_name) + "|" +
               (is_container_part(part) ? "-" : std::to_string(part.body_bytes)) + "\n";
    }
    return out;
}

// The referee's listing with each size it could not tell ("?") taken from
// ours, line by line.
std::string without_unknown_sizes(const std::string& ours, const std::string& referee) {
    std::istringstream a(ours), b(referee);
    std::string out, mine, theirs;
    // The referee's lines lead: a part of ours beyond them is missing from the result, and where
    // ours run out the referee's line stays. Either way the comparison fails.
    while (std::getline(b, theirs)) {
        if (!std::getline(a, mine)) mine.clear();
        // Only the size is forgiven: "1|text/plain|?" takes our line if that also starts with
        // "1|text/plain|", and a different section or type is left standing. If our line has no
        // bar, rfind + 1 wraps to 0 and the empty prefix does not match.
        if (theirs.size() > 2 && theirs.compare(theirs.size() - 2, 2, "|?") == 0 &&
            mine.compare(0, mine.rfind('|') + 1, theirs, 0, theirs.size() - 1) == 0)
            theirs = mine;
        out += theirs + "\n";
    }
    return out;
}

// name -> listing, as expected_parts.py wrote them at build time.
std::map<std::string, std::string> python_listings() {
    std::map<std::string, std::string> out;
    std::istringstream in(read_file(EXPECTED_PARTS));
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            name = line.substr(3);
            // Makes the entry even if no part lines follow, so a message with an empty listing is
            // still compared.
            out[name];
        } else if (!name.empty()) {
            out[name] += line + "\n";
        }
    }
    return out;
}

class MessageParts : public MimeTest {};

TEST_F(MessageParts, SectionsTypesAndSizesEqualPythonsEmailPackage) {
    std::map<std::string, std::string> expected = python_listings();
    ASSERT_FALSE(expected.empty()) << "no referee output in " << EXPECTED_PARTS;
    int python_messages = 0;
    for (const auto& [name, listed] : expected) {
        bool own = name.size() > 4 && name.substr(name.size() - 4) == ".eml";
        std::string path = own ? data_path(name) : python_email_message(name);
        if (!own) ++python_messages;
        parsed p = parse_file(path);
        EXPECT_EQ(p.result, 1) << name;
        EXPECT_EQ(listing(p), without_unknown_sizes(listing(p), listed)) << name;
    }
    // The count is asked for only where Python's messages are present; it then notices a listing
    // that covers too few of them.
    if (python_email_data_present()) {
        EXPECT_GT(python_messages, 40);
    }
}

TEST_F(MessageParts, FieldsOfOnePartAndItsPlaceInTheFile) {
    const std::string header =
        "Subject: fields\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed;\r\n"
        "\tboundary=\"zz\"\r\n"
        "\r\n";
    const std::string part_header =
        "Content-Type: APPLICATION/x-thing; type=\"Report\"; name=\"a.dat\"\r\n"
        "Content-Transfer-Encoding: x-uuencode\r\n"
        "Content-Disposition: inline; filename=\"b.dat\"\r\n"
        "Content-ID: <part1@example.com>\r\n"
        "Content-Description: =?ISO-8859-1?Q?Bericht_f=FCr_Mai?=\r\n"
        "\r\n";
    const std::string text_header = "Content-Type: text/plain; charset=\"ISO-8859-15\"\r\n\r\n";
    // The preamble belongs to no part; with the boundary line it puts the first part's start 16
    // bytes past the top header.
    std::string message = header + "preamble\r\n--zz\r\n" + part_header + "line 1\r\nline 22\r\n--zz\r\n" + text_header +
                          "x\r\n--zz--\r\n";
    parsed p = parse_file(make("fields.eml", message));
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.parts.size(), 3u);

    const message_part& top = p.parts[0];
    EXPECT_EQ(top.type, PART_MULTIPART);
    EXPECT_STREQ(top.boundary, "zz");
    EXPECT_EQ(top.section_depth, -1);
    // The folded boundary line counts as a line of its own, and so does the empty line: 4 + 1.
    EXPECT_EQ(top.header_lines, 5u);
    EXPECT_EQ(top.header_bytes, header.size());
    EXPECT_EQ(top.sequence, 0);

    const message_part& app = p.parts[1];
    EXPECT_EQ(app.level, 1);
    EXPECT_EQ(app.sequence, 1);
    EXPECT_STREQ(app.section, "1");
    EXPECT_EQ(app.type, PART_APPLICATION);
    EXPECT_STREQ(app.type_name, "APPLICATION");
    EXPECT_STREQ(app.subtype_name, "x-thing");
    EXPECT_STREQ(app.type_param, "Report");
    EXPECT_EQ(app.encoding, PART_UUENCODE);
    EXPECT_EQ(app.is_inline, 1);
    EXPECT_STREQ(app.file_name, "b.dat");  // the disposition's name comes later and wins
    EXPECT_STREQ(app.content_id, "part1@example.com");
    // The encoded word is decoded: =FC becomes that one byte and each underscore a space.
    EXPECT_STREQ(app.description, "Bericht f\xFCr Mai");
    EXPECT_EQ(app.start, header.size() + std::string("preamble\r\n--zz\r\n").size());
    EXPECT_EQ(app.header_bytes, part_header.size());
    EXPECT_EQ(app.header_lines, 6u);
    // The CR LF before "--zz" belongs to the boundary, which leaves 6 + 2 + 7 = 15 bytes; the last
    // line still counts as a line.
    EXPECT_EQ(app.body_bytes, std::string("line 1\r\nline 22").size());
    EXPECT_EQ(app.body_lines, 2u);

    const message_part& text = p.parts[2];
    EXPECT_STREQ(text.section, "2");
    EXPECT_STREQ(text.charset, "ISO-8859-15");
    EXPECT_EQ(text.subtype, PART_PLAIN);
    EXPECT_EQ(text.encoding, PART_7BIT);
}

TEST_F(MessageParts, PlainMessageIsOneTextPartWithDefaults) {
    parsed p = parse_file(make("plain.eml", "From: a@b\nSubject: s\n\nab\n\ncd\n"));
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.parts.size(), 1u);
    EXPECT_STREQ(p.parts[0].section, "1");
    EXPECT_STREQ(p.parts[0].type_name, "TEXT");
    EXPECT_STREQ(p.parts[0].subtype_name, "PLAIN");
    // 2 + 2, 0 + 2 and 2 + 2 make 10, though the body takes only 7 bytes in this file with bare
    // line feeds.
    EXPECT_EQ(p.parts[0].body_bytes, 10u);  // every line counted with CR LF
    EXPECT_EQ(p.parts[0].body_lines, 3u);
}

TEST_F(MessageParts, NestingDeeperThanTheLimitStopsWithThePartsFoundSoFar) {
    std::string message = "Subject: deep\r\n";
    const int depth = 10000;
    for (int i = 0; i < depth; ++i)
        message += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) + "\r\n";
    message += "Content-Type: text/plain\r\n\r\nbottom\r\n";
    auto begin = std::chrono::steady_clock::now();
    parsed p = parse_file(make("deep.eml", message));
    // Reaching the limit gives 0 but keeps the containers found on the way down. The text at the
    // bottom is not reached, so what is listed is multipart throughout.
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.parts.size(), static_cast<size_t>(kMaxPartLevels - 1));
    for (const message_part& part : p.parts) EXPECT_EQ(part.type, PART_MULTIPART);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
}

TEST_F(MessageParts, HostileShapesCostOnePassAndGiveAList) {
    // A 50 MB line, a header of 100,000 lines and a boundary that never
    // closes: each is read once with a fixed buffer.
    std::string long_line(50u << 20, 'x');
    std::string message = "Content-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\n\r\n" + long_line + "\r\n--q\r\n";
    // Gives back the first 50 MB before the parse; message holds its own copy.
    long_line.clear();
    long_line.shrink_to_fit();
    parsed p = parse_file(make("long.eml", message));
    message.clear();
    message.shrink_to_fit();
    ASSERT_EQ(p.result, 1);
    // The container and one part: the second "--q" has nothing after it and opens no further part.
    ASSERT_EQ(p.parts.size(), 2u);
    EXPECT_EQ(p.parts[1].body_bytes, 50u << 20);
    EXPECT_EQ(p.parts[1].body_lines, 1u);

    std::string header;
    for (int i = 0; i < 100000; ++i) header += "X-Filler-" + std::to_string(i) + ": value\r\n";
    parsed big = parse_file(make("header.eml", header + "\r\nbody\r\n"));
    ASSERT_EQ(big.result, 1);
    ASSERT_EQ(big.parts.size(), 1u);
    // The empty line counts with the header, as one more line and 2 more bytes. No boundary
    // follows the body, so its last CR LF is counted: 4 + 2 = 6.
    EXPECT_EQ(big.parts[0].header_lines, 100001u);
    EXPECT_EQ(big.parts[0].header_bytes, header.size() + 2);
    EXPECT_EQ(big.parts[0].body_bytes, 6u);
}

}  // namespace
