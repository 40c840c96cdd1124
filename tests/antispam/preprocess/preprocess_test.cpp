/*
 * Checks how a mail message is turned into tokens and a rewritten work text, how image headers are
 * read, and how token plug-ins are found, called and unloaded. Most message tests build a raw
 * message in a string, run it through the preprocess helper and compare the returned token map,
 * the work text or both. The image tests read sample files below IMAGES_DIR, and the plug-in tests
 * need the SKV_*.dll files in the folder that HostProgramFolder returns. Tests share no state
 * except those files and the modules loaded in the process.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/lib/transfer_codings.h"
#include "antispam/preprocess/host_folder.h"
#include "antispam/preprocess/image_attributes.h"
#include "antispam/preprocess/message_preprocess.h"
#include "antispam/preprocess/token_plugins.h"
#include "tests/support/test_support.h"

namespace {

using namespace skorvel;

// Turns the bag into a sorted map, so that expectations don't depend on the order in which tokens
// were added. If a text stood in the bag twice, the later count would replace the earlier one.
std::map<std::string, int> tokens_of(const TQuickHashStrings& bag) {
    std::map<std::string, int> out;
    for (int i = 0; i < bag.Count(); i++) out[bag.BagItem(i)->text] = bag.BagItem(i)->count;
    return out;
}

std::string image(const std::string& name) { return testsupport::read_file(std::string(IMAGES_DIR) + "\\" + name); }

// Cuts the encoded text into lines of 76 characters, each closed by CRLF: 60 bytes become 80
// characters, so one line of 76 and one of 4. The last substr simply stops at the end of the
// string.
std::string base64_lines(const std::string& bytes) {
    std::string encoded = Base64Encode(bytes), text;
    for (std::size_t at = 0; at < encoded.size(); at += 76) text += encoded.substr(at, 76) + "\r\n";
    return text;
}

// A message with a text part and one attachment.
std::string message_with(const std::string& type, const std::string& fileName, const std::string& bytes,
                         const std::string& textPart = "hello there") {
    // The text part goes in unencoded, so it must not contain a line starting with --XX. The
    // closing boundary needs no CRLF before it, because base64_lines ends its last line with one.
    return "From: a@b.example\r\nSubject: test\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
           "preamble words\r\n"
           "--XX\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
           textPart +
           "\r\n"
           "--XX\r\nContent-Type: " +
           type + "; name=\"" + fileName +
           "\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"" +
           fileName + "\"\r\n\r\n" + base64_lines(bytes) +
           "--XX--\r\nepilogue words\r\n";
}

// Runs one message through PreprocessMessage, which edits the work list in place. The bag is new
// for each call, so counts from two messages never add up. Pass workText to see what is left of
// the message; an earlier value in it is overwritten.
std::map<std::string, int> preprocess(const TSkorvelSettings& settings, const std::string& text,
                                      std::string* workText = nullptr) {
    TMyStringList work;
    work.SetText(text);
    TQuickHashStrings bag;
    PreprocessMessage(settings, work, bag);
    if (workText) *workText = work.Text();
    return tokens_of(bag);
}

// Rows have the form name;type;bits;width;height, for example x.bmp;BMP;24;10;20. A type of "-"
// marks an image that must be refused, and the fields after it are not compared.
TEST(ImageHeaders, TheTableOfMadeImages) {
    std::ifstream table(std::string(IMAGES_DIR) + "\\images.txt");
    ASSERT_TRUE(table.good());
    int rows = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty()) continue;
        ++rows;
        std::istringstream fields(line);
        std::string name, type, bits, width, height;
        std::getline(fields, name, ';');
        std::getline(fields, type, ';');
        std::getline(fields, bits, ';');
        std::getline(fields, width, ';');
        std::getline(fields, height, ';');
        const std::string data = image(name);
        // Without this stop, a missing file could pass as a refused image in a "-" row.
        ASSERT_FALSE(data.empty()) << name;
        TImageAttributes a;
        const bool found = ReadImageAttributes(data, name, a);
        if (type == "-") {
            EXPECT_FALSE(found) << name << " gave " << a.format << " " << a.width << "x" << a.height;
            continue;
        }
        ASSERT_TRUE(found) << name;
        // Joining the four values into one string makes a failure show them all side by side.
        EXPECT_EQ(a.format + ";" + std::to_string(a.bitsPerPixel) + ";" + std::to_string(a.width) + ";" +
                      std::to_string(a.height),
                  type + ";" + bits + ";" + width + ";" + height)
            << name;
    }
    // A table without rows would otherwise pass, having tested nothing.
    EXPECT_GT(rows, 0);
}

TEST(ImageHeaders, TypeFromTheFileNameWhenTheDataGivesNone) {
    TImageAttributes a;
    // Leading junk hides the signature; the name then picks the reader, which
    // still wants its own signature at the start.
    EXPECT_FALSE(ReadImageAttributes("junk" + image("rgb.png"), "picture.png", a));
    // Here the data alone must be enough, as the name has no extension to go by.
    EXPECT_TRUE(ReadImageAttributes(image("rgb24.bmp"), "no-extension", a));
    EXPECT_EQ(a.format, "BMP");
    EXPECT_FALSE(ReadImageAttributes("", "empty.gif", a));
    // Every prefix of a real image is read safely.
    const std::string gif = image("colour256.gif");
    // Results are ignored on purpose: the loop covers lengths 0 to size - 1 and asks only that
    // each call returns.
    for (std::size_t n = 0; n < gif.size(); ++n) ReadImageAttributes(gif.substr(0, n), "cut.gif", a);
}

TEST(Preprocess, ImageAttachmentGivesAttributeTokensOnly) {
    TSkorvelSettings settings;
    settings.ImageParser = true;
    std::string work;
    const auto tokens = preprocess(settings, message_with("image/png", "photo.png", image("rgb.png")), &work);
    // Comparing the whole map also proves that the words of the text part add no tokens to this
    // bag. The "iVBOR" searched for below is how the PNG signature begins in base64.
    EXPECT_EQ(tokens, (std::map<std::string, int>{{"it*PNG", 1}, {"ib*24", 1}, {"iw*100", 1}, {"ih*50", 1}}));
    // The attachment is emptied, preamble and epilogue are gone, the text stays.
    EXPECT_EQ(work.find("iVBOR"), std::string::npos) << work;
    EXPECT_EQ(work.find("preamble words"), std::string::npos) << work;
    EXPECT_EQ(work.find("epilogue words"), std::string::npos) << work;
    EXPECT_NE(work.find("hello there"), std::string::npos) << work;

    // Switching the parser off removes the tokens, but the attachment must still be emptied.
    settings.ImageParser = false;
    EXPECT_TRUE(preprocess(settings, message_with("image/png", "photo.png", image("rgb.png")), &work).empty());
    EXPECT_EQ(work.find("iVBOR"), std::string::npos) << work;
}

TEST(Preprocess, HostileImagesGiveNoTokensAndStillEmptyThePart) {
    TSkorvelSettings settings;
    for (const char* name : {"huge.png", "truncated-in-header.png", "huge.bmp", "endless-segments.jpg"}) {
        std::string work;
        EXPECT_TRUE(preprocess(settings, message_with("image/png", name, image(name)), &work).empty()) << name;
        // Forty characters fit within the first 76-character line, so no line break can split the
        // searched text and hide a part that was left in place.
        EXPECT_EQ(work.find(Base64Encode(image(name)).substr(0, 40)), std::string::npos) << name;
    }
}

TEST(Preprocess, TextPartsBecomeUtf8) {
    TSkorvelSettings settings;
    // Byte 9A in windows-1250 and byte B9 in iso-8859-2 are both U+0161, which is C5 A1 in UTF-8.
    const std::string cp1250 =
        "From: a@b\r\nContent-Type: text/plain; charset=windows-1250\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n=9Ala\r\n";
    const std::string iso =
        "From: a@b\r\nContent-Type: text/plain; charset=iso-8859-2\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n=B9la\r\n";
    std::string a, b;
    preprocess(settings, cp1250, &a);
    preprocess(settings, iso, &b);
    // The same word in two charsets is the same UTF-8 text afterwards.
    EXPECT_NE(a.find("\xC5\xA1la\r\n"), std::string::npos) << a;
    EXPECT_NE(b.find("\xC5\xA1la\r\n"), std::string::npos) << b;
}

// Text parts in the 2- and 4-byte Unicode forms are decoded by the built-in
// coders (no iconv.dll beside this program), whatever byte order the name,
// the mark or, without either, the text itself gives; a character beyond
// 16 bits stays one character.
TEST(Preprocess, Utf16AndUtf32TextPartsWithoutTheLibrary) {
    const std::vector<uint32_t> text = {'G', 'r', 0xFC, 0xDF, 'e', ' ', 'K', 0xF6, 'l', 'n', ' ',
                                        'a', 'b', 0x1F600, 'c', 'd', '\r', '\n'};
    // Writes the text in the given unit width and byte order, with U+FEFF in front if a mark is
    // wanted.
    auto encode = [&](int width, bool little, bool mark) {
        std::vector<uint32_t> units;
        if (mark) units.push_back(0xFEFF);
        for (uint32_t c : text) {
            // Characters above 16 bits need a surrogate pair in the 2-byte form. For 0x1F600 the
            // remainder is 0xF600, which gives 0xD83D and 0xDE00.
            if (width == 2 && c > 0xFFFF) {
                units.push_back(0xD800 | ((c - 0x10000) >> 10));
                units.push_back(0xDC00 | ((c - 0x10000) & 0x3FF));
            } else {
                units.push_back(c);
            }
        }
        std::string bytes;
        // The shift picks the byte for position k: 0xFC at width 2 becomes FC 00 in little-endian
        // order and 00 FC in big-endian order.
        for (uint32_t u : units)
            for (int k = 0; k < width; ++k)
                bytes += static_cast<char>(u >> (little ? 8 * k : 8 * (width - 1 - k)) & 0xFF);
        return bytes;
    };
    const struct {
        const char* charset;
        int width;
        bool little, mark;
    } cases[] = {
        {"utf-16", 2, true, true},   {"utf-16", 2, false, false}, {"utf-16", 2, true, false},
        {"UTF-16LE", 2, true, false}, {"utf-16be", 2, false, false}, {"utf-32", 4, false, false},
        {"utf-32le", 4, true, false}, {"UTF-32", 4, true, true},     {"utf-32be", 4, false, true},
    };
    TSkorvelSettings settings;
    for (const auto& c : cases) {
        const std::string message = std::string("From: a@b\r\nContent-Type: text/plain; charset=") + c.charset +
                                    "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                    base64_lines(encode(c.width, c.little, c.mark));
        std::string work;
        preprocess(settings, message, &work);
        // The literal is broken after \x9F and \x80 because the letters that follow, e and c, are
        // hex digits and would be read as part of the escape.
        EXPECT_NE(work.find("Gr\xC3\xBC\xC3\x9F" "e K\xC3\xB6ln ab\xF0\x9F\x98\x80" "cd\r\n"), std::string::npos)
            << c.charset << (c.little ? " little-endian" : " big-endian") << (c.mark ? " with mark\n" : "\n")
            << work;
    }
}

TEST(Plugins, LoadedFromTheHostFolderOnly) {
    TBayPlugins list;
    LoadPlugins(list, HostProgramFolder());
    // The checks below index the list, so a wrong size has to end the test here. They also fix the
    // order: SKV_FULL comes before SKV_TEST.
    ASSERT_EQ(list.size(), 2u);  // SKV_HALF lacks an entry point
    EXPECT_NE(list[0]->Path.find(L"SKV_FULL.dll"), std::wstring::npos);
    EXPECT_NE(list[1]->Path.find(L"SKV_TEST.dll"), std::wstring::npos);
    EXPECT_EQ(LoadPlugin(HostProgramFolder() + L"\\SKV_HALF.dll"), nullptr);
    // ... and unloaded again at once.
    EXPECT_EQ(GetModuleHandleW((HostProgramFolder() + L"\\SKV_HALF.dll").c_str()), nullptr);

    // The careless plug-in's info is cut to its buffer.
    EXPECT_EQ(ListPlugins(), std::string(kPluginInfoSize, 'I') + "\r\nTest plug-in 1.0");
    list.clear();
    // The handle is null only once nothing holds the DLL any more, so this also catches a
    // reference left behind by the ListPlugins call above.
    EXPECT_EQ(GetModuleHandleW((HostProgramFolder() + L"\\SKV_TEST.dll").c_str()), nullptr);
}

TEST(Plugins, TokenizeHandledParts) {
    TSkorvelSettings settings;
    settings.ImageParser = false;
    auto tokens = preprocess(settings, message_with("application/x-test", "data.bin", "first part data"));
    // The size token counts decoded bytes: "first part data" has 15.
    EXPECT_EQ(tokens, (std::map<std::string, int>{{"pl*a", 2},
                                                 {"pl*b", 1},
                                                 {"pl*c", 1},
                                                 {"pl*two words", 1},
                                                 {"pl*size15", 1},
                                                 {"pl*first-seen", 1}}));
    // By the file name's extension; the plug-in got the decoded bytes.
    tokens = preprocess(settings, message_with("application/octet-stream", "notes.TST", std::string(300, 'q')));
    // Three hundred bytes travel as 400 base64 characters, so size300 shows that decoding came
    // first. The upper-case extension must match too.
    EXPECT_EQ(tokens.count("pl*size300"), 1u);

    // A buffer written to its end without a terminator: exactly the buffer.
    tokens = preprocess(settings, message_with("application/x-full", "f.bin", "data"));
    // SKV_FULL claims 100000 characters, yet the token must end at kPluginTokensSize. The next
    // message starts with "none", for which the same plug-in returns -5.
    EXPECT_EQ(tokens, (std::map<std::string, int>{{"pl*" + std::string(kPluginTokensSize, 'z'), 1}}));
    // A negative length gives nothing.
    EXPECT_TRUE(preprocess(settings, message_with("application/x-none", "f.bin", "none")).empty());
    // A part no plug-in handles gives no plug-in tokens.
    EXPECT_TRUE(preprocess(settings, message_with("application/zip", "f.zip", "PK")).empty());
}

}  // namespace
