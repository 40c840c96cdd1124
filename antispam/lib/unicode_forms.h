// The built-in coders of the Unicode forms: UTF-8 to and from 32-bit
// big-endian units, UTF-7 and modified UTF-7 (RFC 3501) to and from 16-bit
// big-endian units, and the reading and writing of 1- to 4-byte units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace skorvel {

// A unit of width 1..4 (a width above 4 counts as 1). The position moves
// on by the width even when too few bytes are left; the unit then reads as
// zero.
uint32_t ReadUnit(const std::string& bytes, std::size_t& position, int width, bool littleEndian);
void WriteUnit(std::string& out, uint32_t unit, int width, bool littleEndian);

// Tolerant: nothing is rejected; a stray continuation byte starts a unit
// of its own.
std::string Utf8ToUcs4(const std::string& bytes);
// One value of that reading, from position i on; i moves past it.
uint32_t NextUtf8Value(const std::string& bytes, std::size_t& i);
// One value the way Ucs4ToUtf8 writes it.
void AppendUtf8(std::string& out, uint32_t value);
std::string Ucs4ToUtf8(const std::string& units);
std::string Utf7ToUcs2(const std::string& text, bool modified);
std::string Ucs2ToUtf7(const std::string& units, bool modified);

}  // namespace skorvel
