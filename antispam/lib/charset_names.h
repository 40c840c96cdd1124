// Charset identifiers: one byte per charset, found from the name a MIME
// header gives, and the names handed to the conversion library.
#pragma once

#include <cstdint>
#include <string>

namespace skorvel {

using CharsetId = uint8_t;

enum : CharsetId {
    csIso8859_1 = 0,
    csIso8859_2 = 1,
    csWindows1252 = 15,
    csKamenicky = 23,
    csCp852 = 24,
    csUcs2 = 25,
    csUcs4 = 26,
    csUtf8 = 27,
    csUtf7 = 28,
    csModifiedUtf7 = 29,
    csUcs2Le = 30,
    csUcs4Le = 31,
    csUtf16 = 32,
    csUtf16Le = 33,
    csUtf32 = 34,  // also the name UTF-32LE: the byte order is read from the text
    csLastCharset = 107,
};

// A row of the name table: an identifier and its names, blank-separated,
// upper case.
struct TIconvChar {
    CharsetId Id;
    const char* Names;
};

extern const TIconvChar CharsetNameTable[113];

CharsetId CharsetIdFromName(const std::string& name);
CharsetId LookupCharsetName(const std::string& upperName);
bool NameListHas(const std::string& name, const std::string& nameList);
std::string CharsetNameOf(CharsetId id);
std::string PrimaryCharsetName(CharsetId id);
CharsetId CharsetFromCodePage(uint32_t codePage);
CharsetId SystemCharset();
std::string ByteOrderMark(CharsetId id);

}  // namespace skorvel
