// Every parser of outside text meets messages built from random pieces of
// header and MIME syntax. Nothing may crash, hang or write past a buffer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "mailcore/store/enclosures/attachment_list.h"
#include "mailcore/store/enclosures/binhex.h"
#include "mailcore/store/enclosures/uuencode.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/headers/rfc822_date.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/mime/encoded_words.h"
#include "mailcore/store/mime/mime_header.h"
#include "tests/support/test_support.h"

namespace {

// Fragments are joined without separators, so neighbours can form whole constructs or broken ones:
// "=?", "ISO-8859-2", "?Q?", "=A9" and "?=" in a row make a valid encoded word, and leaving out
// the last makes an open one.
const char* const kPieces[] = {
    "From: ", "Subject: ", "Date: ", "Content-Type: ", "multipart/mixed; boundary=", "\"b\"", "b", "--b",
    "--b--", "text/plain; charset=", "ISO-8859-2", "Content-Transfer-Encoding: ", "base64", "quoted-printable",
    "x-uue", "=?", "?Q?", "?B?", "?=", "=", "=4", "=A9", "_", "\n", "\r\n", "\n\n", " ", "\t", "\"", "(", ")",
    "<", ">", "@", ",", ":", ";", "\\", "begin 644 ", "end\n", "`\n", "(This file must be converted with BinHex",
    ":", "X-File: ", "X-FInfo: ", "MAC, \"", "..\\", "CON", "message/rfc822", "multipart/digest", "Zm9v", "\xff",
    "\x90", "\x03", "SMF-71", "Tue, 3 Feb 98 10:11 -0500", "+9999", "-", "99", "Jan"};

std::string random_message(std::mt19937& random) {
    std::string text;
    int pieces = std::uniform_int_distribution<int>(0, 120)(random);
    // The distribution includes both bounds, hence the size minus one.
    for (int i = 0; i < pieces; ++i)
        text += kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(random)];
    // About one message in five ends in a run of up to 2999 equal characters, to push lines past
    // fixed buffers.
    if (random() % 5 == 0) text += std::string(random() % 3000, 'x');
    return text;
}

TEST(ParserFuzz, RandomMessagesThroughEveryParser) {
    testsupport::ScratchDir dir{"fz"};
    std::string path = dir.file("m.txt"), out = dir.file("out.bin");
    // The fixed seed repeats the same messages on every run with the same library, so a failing
    // round can be reproduced.
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        std::string text = random_message(random);
        ASSERT_TRUE(testsupport::write_file(path, text));

        msgfile_handle handle = msgfile_open(path.c_str(), 0);
        ASSERT_GT(handle, 0);
        message_summary summary;
        scan_message_summary(handle, &summary);
        mime_header_record record;
        // Parsing has to report 1 even for nonsense or an empty file.
        EXPECT_EQ(mime_parse_header(handle, &record), 1);
        mime_free_tree(&record);
        // The parsers share one handle and move its position, so each decoder below starts after a
        // rewind.
        msgfile_seek(handle, 0);
        char out_path[MAX_PATH];
        strcpy(out_path, out.c_str());
        // The last argument alternates between 0 and 1 from round to round, giving each value 200
        // rounds.
        decode_message_to_file(handle, out_path, round & 1);
        msgfile_seek(handle, 0);
        FILE* output = fopen(out.c_str(), "wb");
        uudecode_to_stream(handle, output);
        msgfile_seek(handle, 0);
        // Both decoders write to the same stream; what they write is not checked, only that they
        // return.
        binhex_decode_to_stream(handle, output);
        fclose(output);
        msgfile_close(handle);

        list_header list{};
        dlist_init(&list, sizeof(attachment_entry), LIST_COPY_BLOCK, 0);
        list_file_attachments(path.c_str(), &list);
        dlist_clear(&list);

        // Text routines with a guard byte after the caller's limit.
        std::string line = text.substr(0, 500);
        char buffer[64];
        memset(buffer, '#', sizeof buffer);
        // The limit here leaves out the terminating NUL: index 40 may be written, and 41 is the
        // first byte that must survive. For the address routines below the limit of 24 includes
        // the NUL, so index 24 is already the guard.
        decode_encoded_words(buffer, 40, line.c_str(), 0);
        EXPECT_EQ(buffer[41], '#');
        char address[32];
        memset(address, '#', sizeof address);
        extract_address(address, line.c_str(), 24);
        EXPECT_EQ(address[24], '#');
        extract_display_name(address, line.c_str(), 24);
        EXPECT_EQ(address[24], '#');
        char date_text[256];
        // Cuts the line to 255 characters and always terminates it; the date parser takes a
        // writable text.
        lstrcpynA(date_text, line.c_str(), sizeof date_text);
        parse_rfc822_date(date_text, nullptr, RFC822_SORTABLE_MINUTES);
    }
    // Each handle must have been given back, including those opened inside the parsers that take a
    // path.
    EXPECT_EQ(msgfile_open_count(), 0);
}

}  // namespace
