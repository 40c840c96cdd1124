// Quoted-printable (RFC 2045) to and from streams.
#pragma once

#include <cstdio>

#include "mailcore/store/messages/msgfile.h"

// Decodes lines from the current position to the end or to a boundary line;
// bytes of 128 and above go through the table. Returns 1.
int qp_decode_stream(msgfile_handle handle, FILE* output, const unsigned char* table, const char* boundary);

// Writes the text encoded, breaking with "=" and a line feed once the column
// passes 73; an 8-bit character is written as "=%02X" of 128 + i where table
// entry i equals it. Returns the column after the text.
int qp_encode_text(FILE* output, const char* text, int column, const unsigned char* table);

// The hex digit's value (either case), or -1.
int hex_digit_value(int c);

// Encodes a whole stream as quoted-printable lines ended by a line feed:
// every byte of 128 and above, '=' and control characters other than tab
// become "=XX" (the byte itself, no charset table), a blank or tab before a
// line end is encoded too, and soft breaks keep lines within 76 characters.
// A line end of the input (LF, or CR LF) stays a line end, so decoding gives
// the same bytes back with LF line ends. 1, 0 on a write error.
int qp_encode_stream(FILE* input, FILE* output);
