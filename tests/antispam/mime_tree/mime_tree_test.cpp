/*
 * Takes TKordMimePart through its full cycle: text goes into Lines, ParseTree splits it into
 * headers, bodies and child parts, DecodeBody fills Decoded from Body, EncodeBody writes Body
 * again from Decoded, and BuildLines joins the tree back into Lines. Small helpers wrap these
 * steps for the tests; parts made by hand must have ReadHeaderFields or the setters called instead
 * of a parse. Deep nesting runs on a thread with a small stack whose use is measured. Random and
 * real messages then check that a rebuild keeps the body text.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "antispam/lib/mime_part.h"
#include "antispam/lib/text_utils.h"
#include "tests/support/test_support.h"

using namespace skorvel;

namespace {

using Lines = std::vector<std::string>;

// The last line gets its CR LF too, as in the text that TMyStringList gives back, so rebuilt
// messages can be compared with the result directly.
std::string Crlf(const Lines& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

std::string Fixture(const char* name) { return testsupport::read_file(testsupport::data_path(name)); }

// Copies the lines into strings of their own, so the result stays valid when the list changes.
Lines LinesOf(const TMyStringList& list) { return {list.begin(), list.end()}; }

// The tree is returned even when ParseTree gives false, which it does when the nesting limit cut
// the message short. Callers that care pass whole to learn it.
std::unique_ptr<TKordMimePart> Parse(const std::string& text, bool* whole = nullptr) {
    auto root = std::make_unique<TKordMimePart>();
    root->Lines.SetText(text);
    bool ok = root->ParseTree();
    if (whole) *whole = ok;
    return root;
}

// BuildLines replaces the text in root.Lines, so a caller that needs the original must keep its
// own copy.
std::string Rebuild(TKordMimePart& root) {
    root.BuildLines();
    return root.Lines.Text();
}

// OutputCharset must be set before DecodeBody, which converts text to it. The setting stays on the
// part and also affects a later EncodeBody.
std::string Decode(TKordMimePart& part, CharsetId output = csUtf8) {
    part.OutputCharset = output;
    part.DecodeBody();
    return part.Decoded.Bytes();
}

// Everything the parser found, depth first, for comparing two parses.
std::string Signature(const TKordMimePart& part) {
    // The closing bracket at the end of each part makes the nesting visible: two children in a row
    // and a child within a child give different strings even with equal contents.
    std::string s = "[" + std::to_string(part.PrimaryKind) + " " + part.PrimaryType + "/" + part.SubType + " " +
                    part.CharsetName + " " + part.TransferEncoding + " " + part.Boundary + " " + part.FileName + "\n";
    // The letter before each line names its section, so a line that moved, say, from the preamble
    // into a body changes the signature.
    for (const auto& l : part.HeaderLines) s += "H " + std::string(l) + "\n";
    for (const auto& l : part.Preamble) s += "P " + std::string(l) + "\n";
    for (const auto& l : part.Body) s += "B " + std::string(l) + "\n";
    for (std::size_t i = 0; i < part.ChildCount(); ++i) s += Signature(*part.Child(i));
    for (const auto& l : part.Epilogue) s += "E " + std::string(l) + "\n";
    return s + "]\n";
}

// Headers ------------------------------------------------------------------

TEST(MimeHeaders, UnfoldingJoinsContinuationsWithOneBlank) {
    auto part = Parse(Crlf({"Subject: one", "\ttwo  ", "   three", "X-A: \"quoted", "\"rest", "", "body"}));
    // The tab, the blanks after "two" and the three before "three" shrink to one blank per join.
    // The line that starts with a quote has no leading blank but is joined as well, because the
    // quote opened on the line before is still open.
    EXPECT_EQ(LinesOf(part->HeaderLines), (Lines{"Subject: one two three", "X-A: \"quoted \"rest"}));
    EXPECT_EQ(LinesOf(part->Body), (Lines{"body"}));
}

TEST(MimeHeaders, WithoutBlankLineEverythingIsHeaders) {
    auto part = Parse(Crlf({"Subject: a", "X-B: b", " continued"}));
    // The very last line is never joined: it stays a header line of its own.
    EXPECT_EQ(LinesOf(part->HeaderLines), (Lines{"Subject: a", "X-B: b", " continued"}));
    EXPECT_EQ(part->Body.Count(), 0u);
}

TEST(MimeHeaders, ContentFields) {
    // Type, subtype and charset come out in upper case when a header gives them. Without
    // Content-Type the part keeps its defaults, with "text" and "plain" in lower case. A bare
    // "text" leaves subtype and charset empty.
    struct Case {
        Lines headers;
        TPrimaryKind kind;
        const char *type, *sub, *charset;
        int declared;
        // When the field is repeated the last one wins: 8bit followed by quoted-printable gives
        // ekQuotedPrintable. The value binary gives ek7Bit.
        TEncodingKind encoding;
        // The name in Content-Type is preferred to the filename in Content-Disposition. Whatever
        // stands before the last backslash or colon is cut off, so "dir:doc.pdf" becomes doc.pdf,
        // and encoded words are decoded.
        const char* file;
    } cases[] = {
        {{"Content-Type: text/html; charset=iso-8859-2"}, pkText, "TEXT", "HTML", "ISO-8859-2", 1, ek7Bit, ""},
        {{"Content-Type: text"}, pkText, "TEXT", "", "", 0, ek7Bit, ""},
        {{}, pkText, "text", "plain", "US-ASCII", 0, ek7Bit, ""},
        {{"Content-Type: text/plain; charset=\"UTF-8\"", "Content-Transfer-Encoding: Base64"},
         pkText, "TEXT", "PLAIN", "UTF-8", 27, ekBase64, ""},
        {{"Content-Type: image/gif; name=\"C:\\\\temp\\\\pic.gif\"", "Content-Transfer-Encoding: x-uuencode"},
         pkBinary, "IMAGE", "GIF", "US-ASCII", 0, ekUu, "pic.gif"},
        {{"Content-Type: application/pdf", "Content-Disposition: attachment; filename=\"dir:doc.pdf\""},
         pkBinary, "APPLICATION", "PDF", "US-ASCII", 0, ek7Bit, "doc.pdf"},
        {{"Content-Type: application/pdf; name=a.pdf", "Content-Disposition: attachment; filename=b.pdf"},
         pkBinary, "APPLICATION", "PDF", "US-ASCII", 0, ek7Bit, "a.pdf"},
        {{"Content-Type: application/octet-stream; name=\"=?iso-8859-1?q?r=E9sum=E9.txt?=\""},
         pkBinary, "APPLICATION", "OCTET-STREAM", "US-ASCII", 0, ek7Bit, "r\xC3\xA9sum\xC3\xA9.txt"},
        {{"Content-Type: message/rfc822"}, pkMessage, "MESSAGE", "RFC822", "US-ASCII", 0, ek7Bit, ""},
        {{"Content-Transfer-Encoding: binary"}, pkText, "text", "plain", "US-ASCII", 0, ek7Bit, ""},
        {{"Content-Transfer-Encoding: 8bit", "Content-Transfer-Encoding: quoted-printable"},
         pkText, "text", "plain", "US-ASCII", 0, ekQuotedPrintable, ""},
    };
    for (const auto& c : cases) {
        TKordMimePart part;
        // Has to be set before ReadHeaderFields, which decodes the file name to this charset: the
        // byte E9 in the encoded word comes out as C3 A9.
        part.OutputCharset = csUtf8;
        for (const auto& h : c.headers) part.HeaderLines.Add(h);
        part.ReadHeaderFields();
        std::string where = testing::PrintToString(c.headers);
        EXPECT_EQ(part.PrimaryKind, c.kind) << where;
        EXPECT_EQ(part.PrimaryType, c.type) << where;
        EXPECT_EQ(part.SubType, c.sub) << where;
        EXPECT_EQ(part.CharsetName, c.charset) << where;
        EXPECT_EQ(part.DeclaredCharset, c.declared) << where;
        EXPECT_EQ(part.EncodingKind, c.encoding) << where;
        EXPECT_EQ(part.FileName, c.file) << where;
    }
}

TEST(MimeHeaders, OtherFieldsAndUuBegin) {
    auto part = Parse(Crlf({"Content-Description: a picture", "Content-ID: <id@x>",
                            "Content-Disposition: inline; filename=x", "", "text", "begin 644 x.bin", "M86)C"}));
    EXPECT_EQ(part->Description, "a picture");
    EXPECT_EQ(part->ContentId, "<id@x>");
    // The parameters are cut off and the word is put in upper case.
    EXPECT_EQ(part->Disposition, "INLINE");
    // The begin line is noticed in the body although no header speaks of uuencode.
    EXPECT_TRUE(part->HasUuBegin);
    // The word and its blank are not enough; something has to follow them. Case does not matter.
    EXPECT_FALSE(TKordMimePart::IsUuBeginLine("begin "));
    EXPECT_TRUE(TKordMimePart::IsUuBeginLine("BEGIN 644 a"));
}

TEST(MimeHeaders, LongHeadersAreFoldedWithinTheLimit) {
    auto part = Parse(Crlf({"Content-Type: multipart/alternative; boundary=\"----=_NextPart_000_0001_01D2ABCD.12345678\"; "
                            "charset=\"utf-8\"",
                            "X-Long: " + std::string(100, 'x') + " tail",
                            "To: anne@example.org, bob@example.org, carol@example.org, dave@example.org, eve@example.org",
                            "", "--b--"}));
    part->BuildLines();
    Lines built = LinesOf(part->Lines);
    // Stops the test here if there are too few lines, before the indexes below reach past the end.
    ASSERT_GE(built.size(), 7u);
    EXPECT_EQ(built[0], "Content-Type: multipart/alternative;");  // after the last "; " within 78
    // With this boundary on the first line, the next "; " would end at column 90, beyond 78. So
    // the break comes after the 36 characters before it.
    EXPECT_EQ(built[1], " boundary=\"----=_NextPart_000_0001_01D2ABCD.12345678\"; charset=\"utf-8\"");
    EXPECT_EQ(built[2], "X-Long:");  // no break within the limit: at the next blank
    // A run without blanks is never cut, so this line has 101 characters and exceeds the limit.
    // The blank at which the header was broken becomes the leading blank of the next line.
    EXPECT_EQ(built[3], " " + std::string(100, 'x'));
    EXPECT_EQ(built[4], " tail");
    // This line has 75 characters; the last address with its blank would bring it to 91.
    EXPECT_EQ(built[5], "To: anne@example.org, bob@example.org, carol@example.org, dave@example.org,");
    EXPECT_EQ(built[6], " eve@example.org");
    // Unfolding gives the same headers back.
    auto again = Parse(part->Lines.Text());
    EXPECT_EQ(LinesOf(again->HeaderLines), LinesOf(part->HeaderLines));
}

// Structure -----------------------------------------------------------------

TEST(MimeStructure, MultipartWithPreambleAndEpilogueRebuildsAsItWas) {
    std::string original = Fixture("two_parts.eml");
    // A fixture that could not be read would give an empty string, and the failures below would
    // then look like parser faults.
    ASSERT_FALSE(original.empty());
    bool whole = false;
    auto root = Parse(original, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(root->ChildCount(), 2u);
    EXPECT_EQ(root->Boundary, "=_outer_=");
    EXPECT_EQ(LinesOf(root->Preamble), (Lines{"This is the preamble.", "It has two lines."}));
    EXPECT_EQ(LinesOf(root->Epilogue), (Lines{"This is the epilogue."}));
    // A multipart has no body of its own: its text is divided among preamble, children and
    // epilogue.
    EXPECT_EQ(root->Body.Count(), 0u);
    EXPECT_EQ(root->Child(0)->Depth, 1);
    // An index past the last child gives null instead of an error.
    EXPECT_EQ(root->Child(2), nullptr);

    EXPECT_EQ(Rebuild(*root), original);

    // The lists are what BuildLines writes from, so clearing them drops that text, while the
    // delimiters, which it makes from Boundary, remain.
    root->Preamble.Clear();
    root->Epilogue.Clear();
    std::string trimmed = Rebuild(*root);
    EXPECT_EQ(trimmed.find("preamble"), std::string::npos);
    EXPECT_EQ(trimmed.find("epilogue"), std::string::npos);
    EXPECT_NE(trimmed.find("--=_outer_=--\r\n"), std::string::npos);
}

TEST(MimeStructure, DelimiterEdgeCases) {
    // A closing delimiter with a trailing blank does not close: the lines
    // after it become one more child.
    auto open = Parse(Crlf({"Content-Type: multipart/mixed; boundary=b", "", "--b", "", "one", "--b-- ", "after"}));
    // With the blank after it, "--b-- " works as an ordinary delimiter and opens a second part.
    ASSERT_EQ(open->ChildCount(), 2u);
    // (Children parse their lines in place: "after", without a blank line
    // before it, is the second child's header.)
    EXPECT_EQ(LinesOf(open->Child(1)->HeaderLines), (Lines{"after"}));
    // Nothing closed the multipart, so there is no place where an epilogue could begin.
    EXPECT_EQ(open->Epilogue.Count(), 0u);

    // A first delimiter with trailing blanks still opens the first part.
    auto blank = Parse(Crlf({"Content-Type: multipart/mixed; boundary=b", "", "--b  ", "", "one", "--b--"}));
    ASSERT_EQ(blank->ChildCount(), 1u);
    EXPECT_EQ(LinesOf(blank->Child(0)->Body), (Lines{"one"}));

    // No first delimiter: everything is preamble, and one empty child.
    auto none = Parse(Crlf({"Content-Type: multipart/mixed; boundary=b", "", "just", "text"}));
    EXPECT_EQ(LinesOf(none->Preamble), (Lines{"just", "text"}));
    ASSERT_EQ(none->ChildCount(), 1u);
    EXPECT_EQ(none->Child(0)->Lines.Count(), 0u);

    // No boundary parameter: every line that begins with "--" ends a part.
    auto bare = Parse(Crlf({"Content-Type: multipart/mixed", "", "--", "", "a", "-- sig", "", "b", "----"}));
    EXPECT_EQ(bare->Boundary, "");
    // The first "--" opens part one, "-- sig" ends it and opens part two, and "----" ends that one
    // without opening a third.
    ASSERT_EQ(bare->ChildCount(), 2u);
    EXPECT_EQ(LinesOf(bare->Child(1)->Body), (Lines{"b"}));
}

TEST(MimeStructure, MessagePartHoldsTheInnerMessage) {
    auto root = Parse(Crlf({"Content-Type: message/rfc822", "", "", "  ", "Subject: inner", "",
                            "inner body with trailing blanks  ", "end"}));
    ASSERT_EQ(root->ChildCount(), 1u);
    TKordMimePart& inner = *root->Child(0);
    // The empty line and the line of blanks before the inner headers are skipped. Read as the end
    // of the headers, they would push "Subject: inner" into the body.
    EXPECT_EQ(LinesOf(inner.HeaderLines), (Lines{"Subject: inner"}));
    // The inner body is kept byte for byte.
    EXPECT_EQ(LinesOf(inner.Body), (Lines{"inner body with trailing blanks  ", "end"}));
    EXPECT_EQ(root->Body.Count(), 0u);
    // The skipped lines are not written back, so this rebuild is shorter than the input.
    EXPECT_EQ(Rebuild(*root), Crlf({"Content-Type: message/rfc822", "", "Subject: inner", "",
                                    "inner body with trailing blanks  ", "end"}));
}

TEST(MimeStructure, NulBytesSurviveParseAndRebuild) {
    // The lengths are given because a string made from a plain literal would stop at its first
    // NUL.
    std::string original = Crlf({"Content-Type: multipart/mixed; boundary=b", "", "--b", "",
                                 std::string("a\0b", 3), std::string("\0", 1), "--b--"});
    auto root = Parse(original);
    ASSERT_EQ(root->ChildCount(), 1u);
    // A line that holds a single NUL is not an empty line and must survive as content.
    EXPECT_EQ(LinesOf(root->Child(0)->Body), (Lines{std::string("a\0b", 3), std::string("\0", 1)}));
    EXPECT_EQ(Rebuild(*root), original);
}

// Walking -------------------------------------------------------------------

TEST(MimeWalk, VisitsEveryPartBeforeItsChildrenInDocumentOrder) {
    auto root = Parse(Crlf({"Content-Type: multipart/mixed; boundary=outer", "", "--outer",
                            "Content-Type: multipart/alternative; boundary=inner", "", "--inner",
                            "Content-Type: text/plain", "", "plain", "--inner", "Content-Type: text/html", "",
                            "<p>html</p>", "--inner--", "--outer", "Content-Type: message/rfc822", "",
                            "Content-Type: image/png", "", "iVBO", "--outer--"}));
    std::vector<std::string> seen;
    // The hook is set on the root alone but is called for the whole tree. Depth in each entry
    // shows the level at which the part was met.
    root->OnVisit = [&seen](TKordMimePart& p) { seen.push_back(p.PrimaryType + "/" + p.SubType + "@" + std::to_string(p.Depth)); };
    root->Walk();
    EXPECT_EQ(seen, (std::vector<std::string>{"MULTIPART/MIXED@0", "MULTIPART/ALTERNATIVE@1", "TEXT/PLAIN@2",
                                              "TEXT/HTML@2", "MESSAGE/RFC822@1", "IMAGE/PNG@2"}));

    TKordMimePart unset;
    unset.AddChild();
    unset.Walk();  // no hook: nothing happens, children included
}

TEST(MimeWalk, HookMayEmptyPartsBeforeTheRebuild) {
    std::string original = Fixture("two_parts.eml");
    auto root = Parse(original);
    root->OnVisit = [](TKordMimePart& p) {
        if (p.PrimaryKind == pkMultipart) {
            p.Preamble.Clear();
            p.Epilogue.Clear();
        }
        if (p.PrimaryKind == pkBinary) {
            // Emptying Decoded changes nothing in the message by itself. EncodeBody has to follow,
            // since it writes Body anew and Body is what the rebuild uses.
            p.Decoded.Clear();
            p.EncodeBody();
        }
    };
    root->Walk();
    std::string rebuilt = Rebuild(*root);
    // This is the base64 form of the bytes 0 to 9, the content of the fixture's second part. Its
    // headers stay, as the next check shows.
    EXPECT_EQ(rebuilt.find("AAECAwQFBgcICQ=="), std::string::npos);
    EXPECT_NE(rebuilt.find("name=\"data.bin\""), std::string::npos);
}

// Decoding and encoding ------------------------------------------------------

TEST(MimeBodies, DecodeByTransferEncodingAndCharset) {
    auto root = Parse(Fixture("two_parts.eml"));
    ASSERT_EQ(root->ChildCount(), 2u);
    EXPECT_EQ(Decode(*root->Child(0)),
              "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84, a long line that "
              "is broken with a soft break here.\r\n");
    // Binary content is decoded byte for byte, with no charset conversion and no line end added.
    EXPECT_EQ(Decode(*root->Child(1)), std::string("\0\1\2\3\4\5\6\7\x08\x09", 10));
    EXPECT_EQ(root->Child(1)->FileName, "data.bin");
    // The stream stands at its start after decoding, so it can be read without a seek.
    EXPECT_EQ(root->Child(1)->Decoded.Position(), 0u);

    TKordMimePart uu;
    for (const char* h : {"Content-Type: application/octet-stream", "Content-Transfer-Encoding: x-uuencode"})
        uu.HeaderLines.Add(h);
    // The headers were added by hand, so the encoding is not known until this call. Without it
    // DecodeBody would not treat the lines as uuencoded.
    uu.ReadHeaderFields();
    // In the data line # stands for 3 bytes, and the values 16, 54, 5 and 52 of the next four
    // characters pack into 67, 97 and 116, which is Cat. The begin and end lines add nothing to
    // the result.
    for (const char* l : {"begin 644 cat.txt", "#0V%T", "`", "end"}) uu.Body.Add(l);
    EXPECT_EQ(Decode(uu), "Cat");
}

TEST(MimeBodies, HtmlThatDeclaresItsCharsetKeepsItsBytesUnlessForced) {
    // The meta tag names no charset here; that it speaks of Content-Type is enough for the bytes
    // to be left alone.
    std::string meta = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html\"></head><body>\xE9</body></html>";
    auto part = Parse(Crlf({"Content-Type: text/html; charset=iso-8859-1", "", meta}));
    EXPECT_EQ(Decode(*part), meta + "\r\n");
    part->ForceHtmlConversion = true;
    EXPECT_NE(Decode(*part).find("\xC3\xA9"), std::string::npos);

    auto plain = Parse(Crlf({"Content-Type: text/html; charset=iso-8859-1", "", "<p>\xE9</p>"}));
    EXPECT_EQ(Decode(*plain), "<p>\xC3\xA9</p>\r\n");
    plain->ConvertText = false;
    // The same part is decoded a second time and the result is not doubled: DecodeBody replaces
    // what Decoded held before.
    EXPECT_EQ(Decode(*plain), "<p>\xE9</p>\r\n");
}

TEST(MimeBodies, Base64EncodingMakesLinesOf72) {
    TKordMimePart part;
    part.SetPrimaryType("application");
    part.SetTransferEncoding("base64");
    std::string data;
    // The values pass 255 from i = 37 on and the cast keeps the low byte, so the data has bytes
    // with the high bit set as well as low ones.
    for (int i = 0; i < 100; ++i) data += static_cast<char>(i * 7);
    part.Decoded.Write(data);
    part.EncodeBody();
    // 100 bytes make 34 groups of four characters, the last one padded: 136 characters, cut into
    // 72 and 64.
    ASSERT_EQ(part.Body.Count(), 2u);
    EXPECT_EQ(part.Body[0].size(), 72u);
    EXPECT_EQ(part.Body[1].size(), 64u);
    EXPECT_EQ(Decode(part), data);
}

TEST(MimeBodies, UuPartsAreWrittenBackAsBase64) {
    TKordMimePart part;
    part.SetPrimaryType("application");
    part.SetTransferEncoding("X-UUENCODE");
    part.Decoded.Write("Cat");
    part.EncodeBody();
    // Text and kind have to change together. If one of them still said uuencode, the new base64
    // body would be read the wrong way.
    EXPECT_EQ(part.TransferEncoding, "base64");
    EXPECT_EQ(part.EncodingKind, ekBase64);
    EXPECT_EQ(LinesOf(part.Body), (Lines{"Q2F0"}));
}

TEST(MimeBodies, QuotedPrintableLinesAreCutAndReadBack) {
    std::string text = "Short line\r\n" + std::string(70, 'a') + " \xE9\xE9\xE9\xE9 " + std::string(120, 'b') +
                       "\r\nlast=line\r\n";
    TKordMimePart part;
    part.SetTransferEncoding("quoted-printable");
    // Without this the E9 bytes would go through a charset conversion, and the comparison at the
    // end would not be of the same bytes.
    part.ConvertText = false;
    part.Decoded.Write(text);
    part.EncodeBody();
    for (const auto& line : part.Body) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(part.Body[0], "Short line");
    // The equals sign is written as =3D because it starts an escape. The line end that closes the
    // text does not add an empty line to Body.
    EXPECT_EQ(part.Body[part.Body.Count() - 1], "last=3Dline");
    EXPECT_EQ(Decode(part), text);

    // Binary data gains no line end.
    TKordMimePart binary;
    binary.SetPrimaryType("application");
    binary.SetTransferEncoding("quoted-printable");
    binary.Decoded.Write(std::string("\x01\x02\r\nz", 5));
    binary.EncodeBody();
    // In binary data CR and LF are content, so they are written as =0D=0A. As a real line break
    // they could be altered on the way.
    EXPECT_EQ(LinesOf(binary.Body), (Lines{"=01=02=0D=0Az="}));
    EXPECT_EQ(Decode(binary), std::string("\x01\x02\r\nz", 5));
}

TEST(MimeBodies, TextIsConvertedBackWithItsByteOrderMark) {
    auto part = Parse(Crlf({"Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit", "",
                            "caf\xC3\xA9"}));
    EXPECT_EQ(Decode(*part, 0), "caf\xE9\r\n");
    part->EncodeBody();
    // EncodeBody converts from OutputCharset back to the charset of the header, so E9 becomes C3
    // A9 again. The literal is in two pieces because the c of caf would otherwise be read as
    // another hex digit of \xBF.
    EXPECT_EQ(LinesOf(part->Body), (Lines{"\xEF\xBB\xBF" "caf\xC3\xA9"}));
}

// Nesting limit ---------------------------------------------------------------

struct DeepRun {
    // Set by the test before the thread starts. The other fields are filled on the thread and read
    // after it has ended, so no lock is needed.
    std::string text;
    // Starts at the value that the deep tests must not see, so a run that never got to the parse
    // fails.
    bool whole = true;
    std::size_t visits = 0;
    int deepest = 0;
    bool sameText = false;
    std::size_t stackUsed = 0;
};

constexpr unsigned char kPaint = 0xA5;
constexpr std::size_t kWorkerStack = 64 * 1024;

// Fills the stack below the caller with a pattern, so that afterwards the
// lowest byte that changed shows how deep the stack went.
__attribute__((noinline)) void PaintStack(std::size_t bytes, volatile uintptr_t* lowest) {
    // The area is released on return but its bytes remain, and the calls that follow write over
    // them. Were this function inlined, the area would stay allocated in the caller and later
    // frames would lie below it.
    auto* area = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
    // The writes go through a volatile pointer, because the compiler could otherwise drop them as
    // never read.
    for (std::size_t i = 0; i < bytes; ++i) area[i] = kPaint;
    *lowest = reinterpret_cast<uintptr_t>(area);
}

// Not inlined, so that its own frame, including root, lies in the painted area and is counted.
// root is also destroyed before the return, so taking down the tree counts towards the stack use
// as well.
__attribute__((noinline)) void ParseTreeWalkAndRebuild(DeepRun* run) {
    TKordMimePart root;
    root.Lines.SetText(run->text);
    run->whole = root.ParseTree();
    root.OnVisit = [run](TKordMimePart& p) {
        ++run->visits;
        run->deepest = std::max(run->deepest, p.Depth);
    };
    root.Walk();
    root.BuildLines();
    run->sameText = root.Lines.Text() == run->text;
}

DWORD WINAPI ParseDeep(void* arg) {
    auto* run = static_cast<DeepRun*>(arg);
    // The address of this variable is the upper end of the measurement, as the stack grows
    // downwards from here.
    unsigned char here = 0;
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(&here, &region, sizeof region);
    // AllocationBase is the lowest address reserved for this stack, so the difference is what can
    // still be used below this frame.
    std::size_t room = static_cast<std::size_t>(&here - static_cast<unsigned char*>(region.AllocationBase));
    // Leaves 16 KB at the lower end unpainted, so that painting does not itself run out of stack,
    // and paints at most 128 KB where the stack is larger. room must be more than 16 KB, since the
    // unsigned subtraction would wrap.
    std::size_t paint = std::min<std::size_t>(room - 16 * 1024, 2 * kWorkerStack);
    volatile uintptr_t lowest = 0;
    PaintStack(paint, &lowest);
    auto* low = reinterpret_cast<unsigned char*>(lowest);
    ParseTreeWalkAndRebuild(run);
    // Goes up from the lowest painted byte to the first one that changed, which is the deepest
    // point the work reached.
    unsigned char* touched = low;
    while (touched < low + paint && *reinterpret_cast<volatile unsigned char*>(touched) == kPaint) ++touched;
    run->stackUsed = static_cast<std::size_t>(&here - touched);
    return 0;
}

// Runs the whole parse, walk and rebuild on a thread with the stack of the
// core's job workers (Wine may give it more; the measured use must fit).
void RunOnWorkerStack(DeepRun& run) {
    // With this flag the size is the reserved stack. Without it the size would be the memory
    // committed at the start, and the reserve could be the larger default of the program.
    HANDLE thread = CreateThread(nullptr, kWorkerStack, ParseDeep, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    ASSERT_EQ(code, 0u);
    // The limit is 48 KB of the 64 KB, which leaves a quarter for what a worker already has on its
    // stack when it gets to the parser.
    EXPECT_LT(run.stackUsed, kWorkerStack * 3 / 4) << "stack bytes used";
}

TEST(MimeNesting, TenThousandMultipartLevelsAreRefusedWithoutACrash) {
    const int levels = 10000;
    std::string text;
    // The x after the number keeps one boundary from being the beginning of another: "--lvl1"
    // would also fit the start of "--lvl10", but "--lvl1x" does not.
    for (int i = 0; i < levels; ++i)
        text += "Content-Type: multipart/mixed; boundary=\"lvl" + std::to_string(i) + "x\"\r\n\r\n--lvl" +
                std::to_string(i) + "x\r\n";
    text += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
    // The closing delimiters run from the innermost level outwards, so the input is well formed
    // and depth is the sole reason to refuse it.
    for (int i = levels - 1; i >= 0; --i) text += "--lvl" + std::to_string(i) + "x--\r\n";

    DeepRun run;
    run.text = text;
    RunOnWorkerStack(run);
    EXPECT_FALSE(run.whole);
    EXPECT_EQ(run.deepest, TKordMimePart::DefaultMaxDepth);
    // There is one part per level and the root has depth 0, so the parts down to the limit number
    // the limit plus one.
    EXPECT_EQ(run.visits, static_cast<std::size_t>(TKordMimePart::DefaultMaxDepth) + 1);
    EXPECT_TRUE(run.sameText) << "the part at the limit must be written back unchanged";
}

TEST(MimeNesting, TenThousandMessageLevelsAreRefusedWithoutACrash) {
    std::string text;
    // A message level needs no delimiters, so this reaches the same depth by the other way of
    // nesting.
    for (int i = 0; i < 10000; ++i) text += "Content-Type: message/rfc822\r\n\r\n";
    text += "Subject: innermost\r\n\r\nbody\r\n";
    DeepRun run;
    run.text = text;
    RunOnWorkerStack(run);
    EXPECT_FALSE(run.whole);
    EXPECT_EQ(run.deepest, TKordMimePart::DefaultMaxDepth);
    EXPECT_TRUE(run.sameText);
}

TEST(MimeNesting, ShallowTreesAreWholeAndTheLimitIsInherited) {
    bool whole = false;
    auto root = Parse(Crlf({"Content-Type: message/rfc822", "", "Content-Type: message/rfc822", "", "Subject: x", "", "b"}),
                      &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(root->Child(0)->Child(0)->Depth, 2);
    EXPECT_EQ(root->Child(0)->Child(0)->MaxDepth, TKordMimePart::DefaultMaxDepth);

    TKordMimePart limited;
    limited.MaxDepth = 1;
    TKordMimePart* child = limited.AddChild();
    ASSERT_NE(child, nullptr);
    // The child has depth 1 and took over its parent's limit of 1, so it may have no children and
    // null comes back. Callers must check for that.
    EXPECT_EQ(child->AddChild(), nullptr);
    limited.Lines.SetText(Crlf({"Content-Type: message/rfc822", "", "Content-Type: message/rfc822", "", "x"}));
    EXPECT_FALSE(limited.ParseTree());
    // The child added by hand above is gone: ParseTree builds the children anew instead of adding
    // to them.
    ASSERT_EQ(limited.ChildCount(), 1u);
    EXPECT_TRUE(limited.Child(0)->NestingCut);
    // A part at the limit keeps its content as plain body lines, so the text that was not taken
    // apart is still there for the rebuild.
    EXPECT_EQ(LinesOf(limited.Child(0)->Body), (Lines{"x"}));
}

// Every line of every leaf body, in document order.
void CollectBodies(const TKordMimePart& part, Lines& out) {
    // Only parts without children are asked for a body. Preambles and epilogues are not collected,
    // so a loss there would not be noticed by the callers.
    if (part.ChildCount() == 0) out.insert(out.end(), part.Body.begin(), part.Body.end());
    for (std::size_t i = 0; i < part.ChildCount(); ++i) CollectBodies(*part.Child(i), out);
}

// One pass over within is enough: wanted {a, c} is found in {a, b, c}, but {c, a} is not. The
// lines between may be headers and delimiters, which the rebuild adds around the bodies. An empty
// wanted list gives true.
bool IsSubsequence(const Lines& wanted, const Lines& within) {
    std::size_t k = 0;
    for (const auto& line : within)
        if (k < wanted.size() && line == wanted[k]) ++k;
    return k == wanted.size();
}

// Malformed input ---------------------------------------------------------------

// Lines of a message's likely shapes, mixed at random: headers with and
// without boundaries, delimiters right and wrong, encoded words, stray
// bytes. Whatever comes of them must parse, decode, encode and rebuild
// without a crash and without losing body text.
std::string RandomMessage(unsigned& seed) {
    // The seed is changed in the caller, so the next message continues the sequence. The shift
    // drops the lowest bits, which repeat after a few steps in this kind of generator. The result
    // lies between 0 and n - 1.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // The empty line is listed three times to raise its chance, since without one a message has
    // headers and no body.
    static const char* const shapes[] = {
        "Content-Type: multipart/mixed; boundary=\"b1\"", "Content-Type: multipart/alternative; boundary=b2",
        "Content-Type: multipart/mixed", "Content-Type: message/rfc822", "Content-Type: text/plain; charset=utf-8",
        "Content-Type: text/html; charset=\"koi8-r\"", "Content-Type: image/png; name=\"=?utf-8?b?w6k=?=.png\"",
        "Content-Transfer-Encoding: base64", "Content-Transfer-Encoding: quoted-printable",
        "Content-Transfer-Encoding: x-uuencode", "Content-Transfer-Encoding: x-xxencode",
        "Content-Disposition: attachment; filename=\"a\\b:c.txt\"", "\tcontinued; boundary=\"b2\"",
        "--b1", "--b1--", "--b2", "--b2--", "--b1-- ", "--", "", "", "", "begin 644 x", "M86)C", "end",
        "=?utf-8?q?=C3=A9?= =?bogus?x?y?=", "SGVsbG8=", "caf=E9=", "=", "\xFF\xFE\x00a", "&ZeVn-+AKM-",
    };
    std::string text;
    unsigned lines = 1 + next(40);
    for (unsigned i = 0; i < lines; ++i) {
        // About one line in eight is made of up to 19 bytes of any value, line breaks and NUL
        // included.
        if (next(8) == 0) {
            for (unsigned k = next(20); k > 0; --k) text += static_cast<char>(next(256));
        } else {
            text += shapes[next(sizeof shapes / sizeof shapes[0])];
        }
        text += next(5) == 0 ? "\n" : "\r\n";
    }
    return text;
}

TEST(MimeFuzz, RandomMessagesNeverCrashOrLoseBodyText) {
    // A fixed seed makes each run try the same messages, so a failure can be repeated.
    unsigned seed = 20261217;
    for (int round = 0; round < 3000; ++round) {
        std::string text = RandomMessage(seed);
        auto root = Parse(text);
        Lines bodies;
        // Has to happen before the walk below, whose EncodeBody may write the bodies in another
        // form.
        CollectBodies(*root, bodies);
        TMyStringList rebuilt;
        rebuilt.SetText(Rebuild(*root));
        ASSERT_TRUE(IsSubsequence(bodies, LinesOf(rebuilt))) << testing::PrintToString(text);
        // This second half checks just that decoding, encoding and rebuilding get to their end;
        // the text is not compared, as encoding can change it.
        root->OnVisit = [](TKordMimePart& p) {
            p.OutputCharset = csUtf8;
            p.DecodeBody();
            p.EncodeBody();
        };
        root->Walk();
        Rebuild(*root);
    }
}

// Real messages ---------------------------------------------------------------

std::vector<std::string> PythonEmailMessages() {
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    // PYTHON_EMAIL_DATA has to be a string literal, because it is joined with the pattern at
    // compile time. A missing folder gives an empty list, which makes the tests skip.
    HANDLE find = FindFirstFileA(PYTHON_EMAIL_DATA "\\msg_*.txt", &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do files.push_back(std::string(PYTHON_EMAIL_DATA) + "\\" + found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in and
// has to leave the test itself.
#define SKIP_WITHOUT_PYTHON_DATA(files)                                                             \
    if ((files).empty())                                                                            \
    GTEST_SKIP() << "no messages in " PYTHON_EMAIL_DATA " (Debian package libpython3.11-testsuite)"

// Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
// returned.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

TEST(RealMessages, EveryMessageParsesDecodesAndSurvivesTheRebuild) {
    auto files = PythonEmailMessages();
    SKIP_WITHOUT_PYTHON_DATA(files);
    // These nest a multipart in one with the same boundary, which no parser
    // can take apart faithfully; the rebuild still loses none of their text.
    const std::vector<std::string> sameBoundaryNested = {"msg_15.txt", "msg_39.txt"};
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        bool whole = false;
        auto first = Parse(testsupport::read_file(file), &whole);
        EXPECT_TRUE(whole);
        std::size_t parts = 0;
        // EncodeBody is left out here: it can change a body and its transfer encoding, and the
        // signatures below would then differ.
        first->OnVisit = [&parts](TKordMimePart& p) {
            ++parts;
            p.OutputCharset = csUtf8;
            p.DecodeBody();
        };
        first->Walk();
        EXPECT_GE(parts, 1u);

        Lines bodies;
        CollectBodies(*first, bodies);
        std::string rebuilt = Rebuild(*first);
        TMyStringList rebuiltLines;
        rebuiltLines.SetText(rebuilt);
        EXPECT_TRUE(IsSubsequence(bodies, LinesOf(rebuiltLines))) << "body text lost in the rebuild";

        bool malformed = std::find(sameBoundaryNested.begin(), sameBoundaryNested.end(), BaseName(file)) !=
                         sameBoundaryNested.end();
        if (!malformed) {
            // The trees are compared and not the bytes, since the rebuild may fold long headers in
            // other places than the original did.
            auto second = Parse(rebuilt);
            EXPECT_EQ(Signature(*second), Signature(*first));
        }
    }
}

std::unique_ptr<TKordMimePart> ParsePython(const char* name) {
    return Parse(testsupport::read_file(std::string(PYTHON_EMAIL_DATA) + "\\" + name));
}

TEST(RealMessages, KnownStructures) {
    SKIP_WITHOUT_PYTHON_DATA(PythonEmailMessages());

    auto lyrics = ParsePython("msg_10.txt");
    ASSERT_EQ(lyrics->ChildCount(), 5u);
    EXPECT_EQ(Decode(*lyrics->Child(0)), "This is a 7bit encoded message.\r\n\r\n");
    EXPECT_EQ(Decode(*lyrics->Child(1)), "\xC2\xA1This is a Quoted Printable encoded message!\r\n\r\n");
    // The base64 texts differ just in the final line feed, which shows that no line end is added
    // to them, unlike the 7bit part above, whose lines each end in CR LF.
    EXPECT_EQ(Decode(*lyrics->Child(2)), "This is a Base64 encoded message.");
    EXPECT_EQ(Decode(*lyrics->Child(3)), "This is a Base64 encoded message.\n");
    EXPECT_EQ(lyrics->Child(4)->EncodingKind, ek7Bit);

    auto fish = ParsePython("msg_07.txt");
    ASSERT_EQ(fish->ChildCount(), 2u);
    TKordMimePart& gif = *fish->Child(1);
    EXPECT_EQ(gif.PrimaryKind, pkBinary);
    EXPECT_EQ(gif.FileName, "dingusfish.gif");
    // The first six bytes of a GIF file are its signature, so this shows that the image came
    // through as raw bytes.
    EXPECT_EQ(Decode(gif).substr(0, 6), "GIF87a");

    auto digest = ParsePython("msg_02.txt");
    ASSERT_EQ(digest->ChildCount(), 4u);
    TKordMimePart& inner = *digest->Child(2);
    EXPECT_EQ(inner.SubType, "DIGEST");
    // This boundary itself ends in two dashes, so its ordinary delimiter looks like a closing one.
    // The parser has to compare the full boundary before it looks for closing dashes, or the five
    // children would not be found.
    EXPECT_EQ(inner.Boundary, "__--__--");
    EXPECT_EQ(inner.ChildCount(), 5u);
}

}  // namespace
