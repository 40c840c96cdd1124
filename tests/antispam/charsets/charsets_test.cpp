#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "antispam/lib/charset_conversion.h"
#include "antispam/lib/charset_names.h"
#include "antispam/lib/charset_tables.h"
#include "antispam/lib/iconv_binding.h"
#include "tests/antispam/support/bytes.h"
#include "antispam/lib/unicode_forms.h"
#include "tests/support/test_support.h"

using namespace skorvel;

namespace {

std::string Ucs2Be(const std::u16string& text) {
    std::string s;
    for (char16_t c : text) {
        s += static_cast<char>(c >> 8);
        s += static_cast<char>(c & 0xFF);
    }
    return s;
}

TEST(CharsetNames, IdentifierFromName) {
    struct Case { const char* name; int id; } cases[] = {
        {"UTF-8", 27}, {"utf-8", 27}, {"Utf-8", 27}, {"LATIN2", 1}, {"windows-1250", 13},
        {"CP1251", 14}, {"us-ascii", 0}, {"x-unknown", 0}, {"", 0},
        {"ISO-8859", 0}, {"UTF", 0},                // only whole names match
        {"kamenicky", 23}, {"x-Kamenicky-cs", 23}, {"cp895", 23}, {"X-895-Y", 23},
        {"x-mutf-7", 29}, {"mUTF-7", 29},
        {"UCS-4LE", 31}, {"UTF-32LE", 34}, {"UTF-16LE", 33}, {"ucs-2", 25}, {"UNICODELITTLE", 30},
        {"iso_8859-8", 7}, {"hebrew", 7}, {"850", 0}, {"ibm852", 24}, {"koi8-r", 22},
        {"shift_jis", 76}, {"gb2312", 81}, {"big5", 88}, {"ks_c_5601-1987", 74}, {"CP1125", 107},
    };
    for (const auto& c : cases) EXPECT_EQ(CharsetIdFromName(c.name), c.id) << c.name;
}

TEST(CharsetNames, NamesOfIdentifiers) {
    EXPECT_EQ(CharsetNameOf(23), "CP-895");
    EXPECT_EQ(CharsetNameOf(29), "mUTF-7");
    EXPECT_EQ(CharsetNameOf(7), "ISO_8859-8");
    EXPECT_EQ(CharsetNameOf(25), "ISO-10646-UCS-2");
    EXPECT_EQ(CharsetNameOf(31), "UCS-4LE");
    EXPECT_EQ(CharsetNameOf(35), "ISO-8859-1");  // no row of its own
    EXPECT_EQ(CharsetNameOf(107), "CP1125");
    // Every identifier's primary name leads back to it, except the ones
    // that share a row's name with an earlier identifier.
    for (int id = 0; id <= 107; ++id) {
        if (id == 23 || id == 35) continue;
        EXPECT_EQ(CharsetIdFromName(CharsetNameOf(static_cast<CharsetId>(id))), id) << CharsetNameOf(id);
    }
}

TEST(CharsetNames, CodePagesAndByteOrderMarks) {
    struct Case { uint32_t cp; int id; } cases[] = {
        {1252, 15}, {1250, 13}, {28592, 1}, {65001, 27}, {0, 30}, {1200, 30}, {932, 77},
        {12345, 15}, {38598, 7}, {437, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CharsetFromCodePage(c.cp), c.id) << c.cp;
    EXPECT_EQ(SystemCharset(), CharsetFromCodePage(GetACP()));
    EXPECT_EQ(ByteOrderMark(25), Bytes({0xFE, 0xFF}));
    EXPECT_EQ(ByteOrderMark(26), Bytes({0, 0, 0xFE, 0xFF}));
    EXPECT_EQ(ByteOrderMark(27), Bytes({0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(ByteOrderMark(30), Bytes({0xFF, 0xFE}));
    EXPECT_EQ(ByteOrderMark(31), Bytes({0xFF, 0xFE, 0, 0}));
    EXPECT_EQ(ByteOrderMark(0), "");
    EXPECT_EQ(ByteOrderMark(32), "");
}

// The built-in tables against the system's own code pages, wherever both
// define a byte.
TEST(CharsetTables, AgreeWithTheSystemCodePages) {
    const uint32_t codePages[25] = {28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599,
                                    28600, 28603, 28604, 28605, 1250,  1251,  1252,  1253,  1254,
                                    1255,  1256,  1257,  1258,  20866, 0,     852};
    int checkedPages = 0;
    for (int id = 0; id < 25; ++id) {
        if (codePages[id] == 0 || !IsValidCodePage(codePages[id])) continue;
        ++checkedPages;
        const uint16_t* table = UpperHalfTable(static_cast<CharsetId>(id));
        for (int b = 0x80; b < 0x100; ++b) {
            if (table[b - 0x80] == 0xFFFD) continue;
            // Windows keeps older mappings here than the published tables:
            // U+02BD/U+02BC for the Greek quotation marks, U+203E for the
            // Hebrew macron.
            if ((id == 6 && (b == 0xA1 || b == 0xA2)) || (id == 7 && b == 0xAF)) continue;
            char byte = static_cast<char>(b);
            wchar_t wide = 0;
            if (MultiByteToWideChar(codePages[id], MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) != 1) continue;
            EXPECT_EQ(table[b - 0x80], static_cast<uint16_t>(wide))
                << "charset " << id << " byte 0x" << std::hex << b;
        }
    }
    EXPECT_GE(checkedPages, 15) << "the system knows too few of the code pages to compare";
    // Identifiers without a table of their own read as ISO-8859-1.
    EXPECT_EQ(UpperHalfTable(88), UpperHalfTable(0));
    // The 1987 form of ISO-8859-7 has no euro, drachma or ypogegrammeni.
    for (int b : {0xA4, 0xA5, 0xAA}) EXPECT_EQ(UpperHalfTable(6)[b - 0x80], 0xFFFD);
    EXPECT_EQ(UpperHalfTable(23)[0], 0x010C);
    EXPECT_EQ(UpperHalfTable(23)[0x7F], 0x00A0);
}

TEST(ConvertCharset, BuiltInCases) {
    ASSERT_FALSE(ConverterLibLoad()) << "this program's folder must not hold an iconv.dll";
    struct Case { std::string in; int from, to; std::string out; } cases[] = {
        {"\xA1", 1, 27, Bytes({0xC4, 0x84})},                 // U+0104
        {Bytes({0xC5, 0x81}), 27, 0, "_"},                    // U+0141 is not in Latin-1
        {Bytes({0xC3, 0xA9}), 27, 0, "\xE9"},
        {"plain", 27, 0, "plain"},
        {Bytes({0xFF, 0xFE, 'a', 0, 'b', 0}), 30, 0, "ab"},   // the mark goes
        {Bytes({0xFF, 0xFE, 'a', 0, 'b', 0}), 25, 0, "ab"},   // reversed mark flips the order
        {Bytes({0xFE, 0xFF, 0, 'a'}), 25, 0, "a"},
        {Bytes({0xEF, 0xBB, 0xBF, 'x'}), 27, 0, "x"},
        {"\x80\xE8", 23, 27, Bytes({0xC4, 0x8C, 0xCE, 0xA6})},  // Kamenicky: U+010C, U+03A6
        {"\xE9", 1, 1, "\xE9"},                               // same charset: untouched
        {"\xE9\x80", 15, 0, "\xE9_"},                        // the euro is not in Latin-1
        {"\xA4", 12, 15, "\x80"},                            // the euro from 8859-15 to 1252
        {"a\xE9", 0, 25, Bytes({0, 'a', 0, 0xE9})},
        {"a\xE9", 0, 30, Bytes({'a', 0, 0xE9, 0})},
        {"a", 0, 26, Bytes({0, 0, 0, 'a'})},
        {"a", 0, 31, Bytes({'a', 0, 0, 0})},
        {"\xE9", 0, 88, "\xE9"},                             // no table: read as Latin-1
        // U+FFFE is an ordinary unit in UTF-7 and UTF-8: the words after it stay.
        {"+//4-word", 28, 0, "_word"},
        {"&,,4-word", 29, 0, "_word"},
        {Bytes({0xEF, 0xBF, 0xBE, 'w', 'o', 'r', 'd'}), 27, 0, "_word"},
        {Bytes({0xEF, 0xBF, 0xBE, 'w'}), 27, 25, Bytes({0xFF, 0xFE, 0, 'w'})},
        {Bytes({0, 0, 0xFF, 0xFE, 'a', 0, 0, 0}), 26, 0, "a"},  // the 4-byte form flips too
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertCharset(c.in, static_cast<CharsetId>(c.from), static_cast<CharsetId>(c.to)), c.out)
            << testing::PrintToString(c.in) << " " << c.from << " -> " << c.to;
    // An odd length leaves a last unit read as zero.
    EXPECT_EQ(InternalToUcs2(Bytes({0, 'a', 0}), 25), Bytes({0, 'a', 0, 0}));
}

TEST(ConvertCharset, Utf7AndModifiedUtf7) {
    const std::string euroUtf8 = Bytes({0xE2, 0x82, 0xAC});
    struct Case { std::string in; int from, to; std::string out; } cases[] = {
        {"a" + euroUtf8, 27, 28, "a+IKw-"},
        {"+", 27, 28, "+-"},
        {"&", 27, 29, "&-"},
        {"a+b", 0, 28, "a+-b"},
        {"a+IKw-", 28, 27, "a" + euroUtf8},
        {"+-", 28, 27, "+"},
        {"+!", 28, 27, "+!"},
        {"+AGEAYg-", 28, 0, "ab"},
        {"&ZeVnLIqe-", 29, 27, Bytes({0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E})},
        {Bytes({0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E}), 27, 29, "&ZeVnLIqe-"},
        {"&U,BTFw-", 29, 25, Bytes({0x53, 0xF0, 0x53, 0x17})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertCharset(c.in, static_cast<CharsetId>(c.from), static_cast<CharsetId>(c.to)), c.out)
            << testing::PrintToString(c.in) << " " << c.from << " -> " << c.to;
    // A run whose bytes do not make whole units is kept as written.
    EXPECT_EQ(Utf7ToUcs2("+AA-x", false), Bytes({0, '+', 0, 'A', 0, 'A', 0, 'x'}));
}

// The built-in UTF-8 coder against the system's, for every 16-bit code
// point except the surrogates and the two byte-order marks (which the
// reader drops or takes as a byte-order switch).
TEST(ConvertCharset, Utf8OfTheWholeBasicPlaneMatchesTheSystem) {
    std::u16string all;
    for (uint32_t u = 1; u <= 0xFFFF; ++u) {
        if ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF || u == 0xFFFE) continue;
        all += static_cast<char16_t>(u);
    }
    std::wstring wide(all.begin(), all.end());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string system(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), system.data(), n, nullptr, nullptr);

    std::string ours = ConvertCharset(Ucs2Be(all), 25, 27);
    EXPECT_TRUE(ours == system) << "UTF-8 differs from the system's";
    EXPECT_TRUE(ConvertCharset(ours, 27, 25) == Ucs2Be(all)) << "UTF-8 does not read back";
    EXPECT_TRUE(ConvertCharset(ConvertCharset(Ucs2Be(all), 25, 28), 28, 25) == Ucs2Be(all))
        << "UTF-7 does not read back";
}

TEST(ConvertCharset, TolerantUtf8Reading) {
    // Nothing is rejected: a stray continuation byte is a unit of its own
    // (with no bits), an over-long form gives its value.
    EXPECT_EQ(Utf8ToUcs4("\x80"), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Utf8ToUcs4(Bytes({0xC0, 0xAF})), Bytes({0, 0, 0, 0x2F}));
    EXPECT_EQ(Utf8ToUcs4(Bytes({0xF0, 0x9F, 0x98, 0x80})), Bytes({0, 1, 0xF6, 0x00}));
    EXPECT_EQ(Utf8ToUcs4(Bytes({0xE2, 0x82})), Bytes({0, 0, 0x00, 0x82}));  // cut short
}

// A copy of iconv.dll in the working folder or on PATH must not be loaded:
// only the one beside the program counts.
TEST(ConverterLibrary, IsNotTakenFromTheSearchPath) {
    ConverterLibUnload();  // forget earlier failed loads, so the next one really looks
    testsupport::ScratchDir plant("iconv");
    ASSERT_TRUE(CopyFileA(ICONV_STANDIN_DLL, plant.file("iconv.dll").c_str(), FALSE)) << ICONV_STANDIN_DLL;

    char oldDir[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, oldDir);
    std::vector<char> oldPath(32768);
    GetEnvironmentVariableA("PATH", oldPath.data(), static_cast<DWORD>(oldPath.size()));
    SetCurrentDirectoryA(plant.path().c_str());
    SetEnvironmentVariableA("PATH", (plant.path() + ";" + oldPath.data()).c_str());

    HMODULE planted = LoadLibraryA("iconv.dll");
    EXPECT_NE(planted, nullptr) << "the plant is not on the search path; the test shows nothing";
    if (planted) FreeLibrary(planted);

    EXPECT_FALSE(ConverterLibLoad());
    EXPECT_EQ(ConverterOpenIgnore("UCS-2BE", "ISO-8859-2"), NoConverter);
    EXPECT_EQ(ConvertCharset("\xA1", 1, 27), Bytes({0xC4, 0x84}));

    SetCurrentDirectoryA(oldDir);
    SetEnvironmentVariableA("PATH", oldPath.data());
}

TEST(ConverterLibrary, WithoutTheLibraryTheWrappersAnswerEmpty) {
    ConverterHandle handle = NoConverter;
    EXPECT_EQ(ConverterClose(handle), 0);
    EXPECT_EQ(ConverterRun(NoConverter, "abc"), "");
}

// A missing library is looked for once, not at every conversion: each
// search of the file system costs far more than the conversion itself.
TEST(ConverterLibrary, AMissingLibraryIsNotSearchedForAtEveryConversion) {
    ConverterLibUnload();
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 20000; ++k) ASSERT_EQ(ConvertCharset("\xA1", 1, 27), Bytes({0xC4, 0x84}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0) << "20,000 conversions without the library";
}

}  // namespace
