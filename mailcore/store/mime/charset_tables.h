// Translation tables from a message's charset to the local (Windows ANSI)
// characters: 128 bytes, entry i for byte 128 + i; bytes below 128 are never
// translated. Tables come from the resource data files and are kept once
// looked up, so decoding many encoded words opens the charset file once per
// charset name, not once per word.
#pragma once

// The cached table of the charset, or null when no directory knows it (an
// unknown charset means no translation). Valid until
// release_charset_tables.
const unsigned char* charset_table(const char* charset_name);

// A new copy of the table that the caller frees, or null.
unsigned char* load_charset_table(const char* charset_name);

// Forgets every cached table (shut-down, and when the data files change).
void release_charset_tables();

// The byte as the table maps it (bytes below 128 and a null table leave it).
inline unsigned char map_charset_byte(const unsigned char* table, unsigned char byte) {
    return (table && byte >= 128) ? table[byte - 128] : byte;
}
