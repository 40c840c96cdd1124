/*
 * Checks how header text moves between encoded words of the form =?charset?Q or B?text?= and the
 * 8-bit Windows characters the program shows, in both directions. The result codes carry the
 * contract: 1 means the output was written, 0 means there was nothing to convert and the output is
 * untouched, and -1 from the decoder means a malformed word, with an error text in the output.
 * Decoding relies on charset tables held in a cache that outlives a single call, so the order of
 * loading and releasing them matters here.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/mime/charset_tables.h"
#include "mailcore/store/mime/encoded_words.h"
#include "mime_fixture.h"

namespace {

using EncodedWords = MimeTest;

TEST_F(EncodedWords, DecodingInSeveralCharsets) {
    // Expected bytes are Windows-1252. In ISO-8859-15 the euro sign is A4 and comes out as 80; in
    // ISO-8859-2 the letter at A9 comes out as 8A. White space between two adjacent encoded words
    // is dropped, even across a folded line, so a blank that must survive is written inside a word
    // as an underscore.
    struct word_case {
        const char* text;
        const char* decoded;
    } cases[] = {
        // RFC 2047, section 8.
        {"=?ISO-8859-1?Q?a?=", "a"},
        {"=?ISO-8859-1?Q?a?= b", "a b"},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?=  \r\n   =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a_b?=", "a b"},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=", "a b"},
        {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
        {"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>", "Keld J\xF8rn Simonsen <keld@dkuug.dk>"},
        {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=", "If you can read this yo"},
        // Translation to the local characters.
        {"=?iso-8859-15?q?=A4uro?=", "\x80uro"},
        {"=?ISO-8859-2?Q?=A9koda?=", "\x8Akoda"},
        {"=?IBM437?Q?caf=82?=", "caf\xE9"},
        {"=?windows-1252?B?gA==?=", "\x80"},
        // Unknown charsets are not translated.
        {"=?UTF-8?Q?caf=C3=A9?=", "caf\xC3\xA9"},
        {"Re: =?UTF-8?B?Y2Fmw6k=?= again", "Re: caf\xC3\xA9 again"},
        {"a=b =?x?Q?c?=", "a=b c"},
    };
    for (const word_case& c : cases) {
        char out[256];
        EXPECT_EQ(decode_header_text(out, c.text), 1) << c.text;
        EXPECT_STREQ(out, c.decoded) << c.text;
    }
}

TEST_F(EncodedWords, NothingToDecodeLeavesTheOutput) {
    char out[32] = "untouched";
    EXPECT_EQ(decode_header_text(out, "plain = text, no words"), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST_F(EncodedWords, MalformedWordsAndTheCallersBuffer) {
    // The limit applies to the encoded text alone, not to the whole word: with 75 characters of
    // text the word is 13 + 75 + 2 = 90 characters long and still decodes, while 76 makes it
    // malformed.
    std::string limit75 = "=?US-ASCII?Q?" + std::string(75, 'x') + "?=";
    std::string limit76 = "=?US-ASCII?Q?" + std::string(76, 'x') + "?=";
    const char* malformed[] = {"=?ISO-8859-1", "x =?ISO-8859-1?Q", "=?ISO-8859-1?Q?abc", "=?ISO-8859-1?QQ?a?=",
                               limit76.c_str()};
    for (const char* text : malformed) {
        char out[64];
        EXPECT_EQ(decode_encoded_words(out, 40, text, 0), -1) << text;
        EXPECT_STREQ(out, kInvalidDataFormat) << text;
    }
    char out[128];
    EXPECT_EQ(decode_header_text(out, limit75.c_str()), 1);
    EXPECT_EQ(strlen(out), 75u);

    // The error text is cut to the caller's limit, never written past it.
    char small[12];
    // The fill shows how far the decoder writes. The limit leaves out the terminator: with 8, the
    // text takes indexes 0 to 7, the terminator index 8, and index 9 must still hold the fill.
    memset(small, '#', sizeof small);
    EXPECT_EQ(decode_encoded_words(small, 8, "=?broken", 0), -1);
    EXPECT_STREQ(small, "[Invalid");
    EXPECT_EQ(small[9], '#');
    char tiny[8];
    memset(tiny, '#', sizeof tiny);
    EXPECT_EQ(decode_header_text(tiny, "=?x"), -1);  // limit: the text's own length
    EXPECT_STREQ(tiny, "[In");
    EXPECT_EQ(tiny[4], '#');

    char cut[8];
    // Reaching the limit in good text is no error: the result stays 1 and the text is cut.
    EXPECT_EQ(decode_encoded_words(cut, 3, "=?US-ASCII?Q?Keith?=", 0), 1);
    EXPECT_STREQ(cut, "Kei");
}

TEST_F(EncodedWords, CharsetTablesAreLookedUpOnce) {
    // Once a charset is known, its file is not needed again.
    testsupport::ScratchDir base{"cs"};
    std::string copy = base.file("WZF-LMTT.RSC");
    ASSERT_TRUE(CopyFileA((program_folder() + "\\WZF-LMTT.RSC").c_str(), copy.c_str(), FALSE));
    // The fixture has emptied the cache, so the first lookup has to read the copy in this folder.
    set_base_directory(base.path().c_str());
    const unsigned char* latin2 = charset_table("ISO-8859-2");
    ASSERT_NE(latin2, nullptr);
    EXPECT_EQ(charset_table("UTF-8"), nullptr);
    ASSERT_TRUE(DeleteFileA(copy.c_str()));
    // The same pointer must come back although the file is gone, and the charset name is matched
    // without regard to case.
    EXPECT_EQ(charset_table("iso-8859-2"), latin2);
    char out[32];
    EXPECT_EQ(decode_header_text(out, "=?ISO-8859-2?Q?=A9?= =?ISO-8859-2?Q?=A9?="), 1);
    EXPECT_STREQ(out, "\x8A\x8A");

    // Unlike the cached table, this block belongs to the caller, who has to give it back with
    // tracked_free.
    unsigned char* own = load_charset_table("ISO-8859-2");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(memcmp(own, latin2, 128), 0);
    tracked_free(own);
    release_charset_tables();
    EXPECT_EQ(charset_table("ISO-8859-2"), nullptr);  // now only TOLVANE.DAT, which lacks it
    // The base directory is global, so it is set back before the scratch folder goes away.
    set_base_directory(program_folder().c_str());
}

TEST_F(EncodedWords, EncodingHeaderText) {
    char out[128] = "untouched";
    EXPECT_EQ(encode_header_text(out, "pure ascii = fine", 0), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(encode_header_text(out, "Caf\xE9 = \"ok\"? (a_b)", 0), 1);
    // A blank becomes an underscore, so a real underscore has to be written as =5F; the equals
    // sign, question mark, quotes and brackets are escaped as well.
    EXPECT_STREQ(out, "=?ISO-8859-1?Q?Caf=E9_=3D_=22ok=22=3F_=28a=5Fb=29?=");
    EXPECT_EQ(encode_header_text(out, "\x80", 0), 1);  // the euro sign is not in ISO-8859-1
    EXPECT_STREQ(out, "=?ISO-8859-1?Q?\x80?=");
    // With 2 as the last argument the input is taken as OEM text: 82 is first turned into E9 and
    // then escaped.
    EXPECT_EQ(encode_header_text(out, "caf\x82", 2), 1);  // OEM e-acute
    EXPECT_STREQ(out, "=?ISO-8859-1?Q?caf=E9?=");

    char decoded[128];
    EXPECT_EQ(encode_header_text(out, "Gr\xFC\xDF Gott", 0), 1);
    EXPECT_EQ(decode_header_text(decoded, out), 1);
    EXPECT_STREQ(decoded, "Gr\xFC\xDF Gott");
}

}  // namespace
