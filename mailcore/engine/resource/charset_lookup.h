// Finds the translation table of a charset: first in WZF-LMTT.RSC of the
// base directory (its last readable item is the charset directory), then in
// the directory item 29 of TOLVANE.DAT. The table is the type-6 item the
// directory names: 256 bytes, the windows-1252 byte for each byte of the
// charset. Returns a new block (caller frees) or null when neither knows the
// name.
#pragma once

constexpr int kFallbackCharsetDirectoryItem = 29;
constexpr const char* kCharsetFileName = "WZF-LMTT.RSC";

unsigned char* lookup_charset_table(const char* charset_name, unsigned* length = nullptr);
