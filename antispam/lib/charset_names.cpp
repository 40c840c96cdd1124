/*
 * Translates charsets between mail names, one-byte identifiers and Windows code pages by linear
 * search of two constant tables. A name enters at CharsetIdFromName, which settles two special
 * cases itself and leaves the rest to LookupCharsetName and its whole-name test, NameListHas. The
 * way back starts at CharsetNameOf, which names those two cases and takes the others from
 * PrimaryCharsetName. No lookup reports failure: an unknown name becomes identifier 0, an
 * identifier without a row ISO-8859-1, an unlisted code page Windows-1252. The tables are
 * constant, so the calls need no order and no lock.
 */
#include "antispam/lib/charset_names.h"

#include <windows.h>

namespace skorvel {

// Searched in this order; the first name of the first row of an identifier
// is its primary name. Identifier 35 has no row, so no name leads to it.
const TIconvChar CharsetNameTable[113] = {
    {0, "ISO-8859-1 CP819 IBM819 ISO-IR-100 ISO8859-1 ISO_8859-1 ISO_8859-1:1987 L1 LATIN1 CSISOLATIN1"},
    {27, "UTF-8"},
    {25, "ISO-10646-UCS-2 UCS-2 CSUNICODE"},
    {25, "UCS-2BE UNICODE-1-1 UNICODEBIG CSUNICODE11"},
    {30, "UCS-2LE UNICODELITTLE"},
    {26, "ISO-10646-UCS-4 UCS-4 CSUCS4"},
    {26, "UCS-4BE"},
    {31, "UCS-4LE"},
    {32, "UTF-16"},
    {32, "UTF-16BE"},
    {33, "UTF-16LE"},
    {34, "UTF-32"},
    {34, "UTF-32BE"},
    {34, "UTF-32LE"},
    {28, "UNICODE-1-1-UTF-7 UTF-7 CSUNICODE11UTF7"},
    {36, "C99"},
    {37, "JAVA"},
    {0, "US-ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ASCII CP367 IBM367 ISO-IR-6 ISO646-US ISO_646.IRV:1991 US CSASCII"},
    {1, "ISO-8859-2 ISO-IR-101 ISO8859-2 ISO_8859-2 ISO_8859-2:1987 L2 LATIN2 CSISOLATIN2"},
    {2, "ISO-8859-3 ISO-IR-109 ISO8859-3 ISO_8859-3 ISO_8859-3:1988 L3 LATIN3 CSISOLATIN3"},
    {3, "ISO-8859-4 ISO-IR-110 ISO8859-4 ISO_8859-4 ISO_8859-4:1988 L4 LATIN4 CSISOLATIN4"},
    {4, "ISO-8859-5 CYRILLIC ISO-IR-144 ISO8859-5 ISO_8859-5 ISO_8859-5:1988 CSISOLATINCYRILLIC"},
    {5, "ISO-8859-6 ARABIC ASMO-708 ECMA-114 ISO-IR-127 ISO8859-6 ISO_8859-6 ISO_8859-6:1987 CSISOLATINARABIC"},
    {6, "ISO-8859-7 ECMA-118 ELOT_928 GREEK GREEK8 ISO-IR-126 ISO8859-7 ISO_8859-7 ISO_8859-7:1987 CSISOLATINGREEK"},
    {7, "ISO_8859-8 HEBREW ISO-8859-8 ISO-IR-138 ISO8859-8 ISO_8859-8:1988 CSISOLATINHEBREW"},
    {8, "ISO-8859-9 ISO-IR-148 ISO8859-9 ISO_8859-9 ISO_8859-9:1989 L5 LATIN5 CSISOLATIN5"},
    {9, "ISO-8859-10 ISO-IR-157 ISO8859-10 ISO_8859-10 ISO_8859-10:1992 L6 LATIN6 CSISOLATIN6"},
    {10, "ISO-8859-13 ISO-IR-179 ISO8859-13 ISO_8859-13 L7 LATIN7"},
    {11, "ISO-8859-14 ISO-CELTIC ISO-IR-199 ISO8859-14 ISO_8859-14 ISO_8859-14:1998 L8 LATIN8"},
    {12, "ISO-8859-15 ISO-IR-203 ISO8859-15 ISO_8859-15 ISO_8859-15:1998"},
    {38, "ISO-8859-16 ISO-IR-226 ISO8859-16 ISO_8859-16 ISO_8859-16:2000"},
    {22, "KOI8-R CSKOI8R"},
    {39, "KOI8-U"},
    {40, "KOI8-RU"},
    {13, "WINDOWS-1250 CP1250 MS-EE"},
    {14, "WINDOWS-1251 CP1251 MS-CYRL"},
    {15, "WINDOWS-1252 CP1252 MS-ANSI"},
    {16, "WINDOWS-1253 CP1253 MS-GREEK"},
    {17, "WINDOWS-1254 CP1254 MS-TURK"},
    {18, "WINDOWS-1255 CP1255 MS-HEBR"},
    {19, "WINDOWS-1256 CP1256 MS-ARAB"},
    {20, "WINDOWS-1257 CP1257 WINBALTRIM"},
    {21, "WINDOWS-1258 CP1258"},
    {0, "850 CP850 IBM850 CSPC850MULTILINGUAL"},
    {41, "862 CP862 IBM862 CSPC862LATINHEBREW"},
    {42, "866 CP866 IBM866 CSIBM866"},
    {43, "MAC MACINTOSH MACROMAN CSMACINTOSH"},
    {44, "MACCENTRALEUROPE"},
    {45, "MACICELAND"},
    {46, "MACCROATIAN"},
    {47, "MACROMANIA"},
    {48, "MACCYRILLIC"},
    {49, "MACUKRAINE"},
    {50, "MACGREEK"},
    {51, "MACTURKISH"},
    {52, "MACHEBREW"},
    {53, "MACARABIC"},
    {54, "MACTHAI"},
    {55, "HP-ROMAN8 R8 ROMAN8 CSHPROMAN8"},
    {56, "NEXTSTEP"},
    {57, "ARMSCII-8"},
    {58, "GEORGIAN-ACADEMY"},
    {59, "GEORGIAN-PS"},
    {60, "KOI8-T"},
    {61, "MULELAO-1"},
    {62, "CP1133 IBM-CP1133"},
    {63, "TIS-620 ISO-IR-166 TIS620 TIS620-0 TIS620.2529-1 TIS620.2533-0 TIS620.2533-1"},
    {64, "CP874 WINDOWS-874"},
    {65, "VISCII VISCII1.1-1 CSVISCII"},
    {66, "TCVN TCVN-5712 TCVN5712-1 TCVN5712-1:1993"},
    {67, "ISO-IR-14 ISO646-JP JIS_C6220-1969-RO JP CSISO14JISC6220RO"},
    {68, "JISX0201-1976 JIS_X0201 X0201 CSHALFWIDTHKATAKANA"},
    {69, "ISO-IR-87 JIS0208 JIS_C6226-1983 JIS_X0208 JIS_X0208-1983 JIS_X0208-1990 X0208 CSISO87JISX0208"},
    {70, "ISO-IR-159 JIS_X0212 JIS_X0212-1990 JIS_X0212.1990-0 X0212 CSISO159JISX02121990"},
    {71, "CN GB_1988-80 ISO-IR-57 ISO646-CN CSISO57GB1988"},
    {72, "CHINESE GB_2312-80 ISO-IR-58 CSISO58GB231280"},
    {73, "CN-GB-ISOIR165 ISO-IR-165"},
    {74, "ISO-IR-149 KOREAN KSC_5601 KS_C_5601-1987 KS_C_5601-1989 CSKSC56011987"},
    {75, "EUC-JP EUCJP EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE CSEUCPKDFMTJAPANESE"},
    {76, "SHIFT-JIS MS_KANJI SHIFT_JIS SJIS CSSHIFTJIS"},
    {77, "CP932"},
    {78, "ISO-2022-JP CSISO2022JP"},
    {79, "ISO-2022-JP-1"},
    {80, "ISO-2022-JP-2 CSISO2022JP2"},
    {81, "CN-GB EUC-CN EUCCN GB2312 CSGB2312"},
    {82, "CP936 GBK"},
    {83, "GB18030"},
    {84, "ISO-2022-CN CSISO2022CN"},
    {85, "ISO-2022-CN-EXT"},
    {86, "HZ HZ-GB-2312"},
    {87, "EUC-TW EUCTW CSEUCTW"},
    {88, "BIG5 BIG-5 BIG-FIVE BIGFIVE CN-BIG5 CSBIG5"},
    {89, "CP950"},
    {90, "BIG5-HKSCS BIG5HKSCS"},
    {91, "EUC-KR EUCKR CSEUCKR"},
    {92, "CP949 UHC"},
    {93, "CP1361 JOHAB"},
    {94, "ISO-2022-KR CSISO2022KR"},
    {0, "437 CP437 IBM437 CSPC8CODEPAGE437"},
    {95, "CP737"},
    {96, "CP775 IBM775 CSPC775BALTIC"},
    {24, "852 CP852 IBM852 CSPCP852"},
    {97, "CP853"},
    {98, "855 CP855 IBM855 CSIBM855"},
    {99, "857 CP857 IBM857 CSIBM857"},
    {100, "CP858"},
    {101, "860 CP860 IBM860 CSIBM860"},
    {102, "861 CP-IS CP861 IBM861 CSIBM861"},
    {103, "863 CP863 IBM863 CSIBM863"},
    {104, "CP864 IBM864 CSIBM864"},
    {105, "865 CP865 IBM865 CSIBM865"},
    {106, "869 CP-GR CP869 IBM869 CSIBM869"},
    {107, "CP1125"},};

namespace {

// Pairs a Windows code page number with an identifier; several code pages may share one
// identifier.
struct CodePageRow {
    uint32_t CodePage;
    CharsetId Id;
};

// Each code page stands here once, so row order does not matter, but identifiers repeat: 28598 and
// 38598 both lead to 7. Code page 1252 has no row and reaches identifier 15 through the fallback
// of CharsetFromCodePage, so a change of that fallback needs a row for 1252 first. The identifiers
// are bare numbers that must agree with those of CharsetNameTable.
const CodePageRow kCodePages[] = {
    {437, 0},     {850, 0},     {20127, 0},   {28591, 0},   {28592, 1},   {28593, 2},   {28594, 3},
    {28595, 4},   {708, 5},     {28596, 5},   {28597, 6},   {28598, 7},   {38598, 7},   {28599, 8},
    {28605, 12},  {1250, 13},   {1251, 14},   {1253, 16},   {1254, 17},   {1255, 18},   {1256, 19},
    {1257, 20},   {1258, 21},   {20866, 22},  {895, 23},    {852, 24},    {1201, 25},   {12001, 26},
    {65001, 27},  {65000, 28},  {0, 30},      {1200, 30},   {12000, 31},  {21866, 39},  {862, 41},
    {866, 42},    {10000, 43},  {10029, 44},  {10079, 45},  {10082, 46},  {10010, 47},  {10007, 48},
    {10017, 49},  {10006, 50},  {10081, 51},  {10005, 52},  {10004, 53},  {10021, 54},  {874, 64},
    {20932, 69},  {51932, 75},  {932, 77},    {50220, 78},  {50221, 79},  {50222, 80},  {20936, 81},
    {51936, 81},  {936, 82},    {54936, 83},  {50227, 84},  {50229, 85},  {52936, 86},  {950, 89},
    {51949, 91},  {949, 92},    {1361, 93},   {50225, 94},  {737, 95},    {775, 96},    {855, 98},
    {857, 99},    {858, 100},   {860, 101},   {861, 102},   {863, 103},   {864, 104},   {865, 105},
    {869, 106},
};

}  // namespace

// Tests for the two charsets that have no row in CharsetNameTable before searching there. An
// unknown name gives 0, the same as ISO-8859-1, so a caller cannot tell the two apart.
CharsetId CharsetIdFromName(const std::string& name) {
    std::string upper;
    upper.reserve(name.size());
    // Only ASCII letters change, whatever the locale; bytes from 0x80 up pass as they are. The
    // table is compared byte for byte, so utf-8 must become UTF-8 here to be found.
    for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // A substring is enough, so CP895, CP-895 and IBM895 all match. No name in the table contains
    // 895, so no row is shadowed.
    if (upper.find("KAMENICKY") != std::string::npos || upper.find("895") != std::string::npos)
        return csKamenicky;
    // The table search compares whole names: without this test MUTF-7 would miss the UTF-7 row and
    // end as 0.
    if (upper.find("MUTF-7") != std::string::npos) return csModifiedUtf7;
    return LookupCharsetName(upper);
}

// The name must already be in upper case. The first row that lists it wins, so row order matters
// if a name is ever entered twice.
CharsetId LookupCharsetName(const std::string& upperName) {
    for (const auto& row : CharsetNameTable)
        if (NameListHas(upperName, row.Names)) return row.Id;
    return 0;
}

// A plain substring search would not do: ISO-8859-1 is also the start of ISO-8859-10. Asking for a
// blank or the list's end beside the match rejects that one, since the next byte is 0.
bool NameListHas(const std::string& name, const std::string& nameList) {
    if (name.empty()) return false;
    if (nameList == name) return true;
    if (nameList.size() > name.size()) {
        if (nameList.compare(0, name.size(), name) == 0 && nameList[name.size()] == ' ') return true;
        // The list is longer than the name here, so tail is at least 1 and tail - 1 is a valid
        // index.
        std::size_t tail = nameList.size() - name.size();
        if (nameList.compare(tail, name.size(), name) == 0 && nameList[tail - 1] == ' ') return true;
    }
    return nameList.find(" " + name + " ") != std::string::npos;
}

// Must stay in step with CharsetIdFromName, which reads both special names back as the same
// identifiers. PrimaryCharsetName alone would call them ISO-8859-1.
std::string CharsetNameOf(CharsetId id) {
    if (id == csKamenicky) return "CP-895";
    if (id == csModifiedUtf7) return "mUTF-7";
    return PrimaryCharsetName(id);
}

std::string PrimaryCharsetName(CharsetId id) {
    for (const auto& row : CharsetNameTable) {
        // Identifier 0 has several rows; stopping at the first makes its name ISO-8859-1 and not
        // US-ASCII.
        if (row.Id != id) continue;
        std::string names = row.Names;
        // A row with a single name has no blank: find gives npos and substr keeps the whole text,
        // as for UTF-8.
        return names.substr(0, names.find(' '));
    }
    return "ISO-8859-1";
}

CharsetId CharsetFromCodePage(uint32_t codePage) {
    for (const auto& row : kCodePages)
        if (row.CodePage == codePage) return row.Id;
    return csWindows1252;
}

// Asks Windows for the ANSI code page at each call and caches nothing: 1251 gives 14, 65001 gives
// UTF-8.
CharsetId SystemCharset() { return CharsetFromCodePage(GetACP()); }

// Identifiers outside these cases, UTF-16 and UTF-32 among them, get an empty string. The UCS-2LE
// mark is also the start of the UCS-4LE one, so code that matches text against marks must try the
// longer first.
std::string ByteOrderMark(CharsetId id) {
    switch (id) {
    case csUcs2: return std::string("\xFE\xFF", 2);
    // The explicit length is needed: read as a C string, this mark would end at its first zero
    // byte and come out empty.
    case csUcs4: return std::string("\x00\x00\xFE\xFF", 4);
    case csUtf8: return std::string("\xEF\xBB\xBF", 3);
    case csUcs2Le: return std::string("\xFF\xFE", 2);
    case csUcs4Le: return std::string("\xFF\xFE\x00\x00", 4);
    default: return std::string();
    }
}

}  // namespace skorvel
