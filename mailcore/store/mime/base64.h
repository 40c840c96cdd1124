// BASE64 (RFC 2045) over buffers, strings, streams and message files.
#pragma once

#include <cstdio>

#include "mailcore/store/messages/msgfile.h"

// BASE64 of a buffer, no line breaks, NUL-terminated; out holds
// 4 * ((length + 2) / 3) + 1 bytes. Returns 1.
int encode_base64(char* out, const void* data, int length);

// Decodes groups of four from a string (CR and LF between groups skipped),
// mapping bytes of 128 and above through the table; the decoded bytes are
// NUL-terminated. 1 complete, 0 when the text ends inside a group. *length
// (when given) receives the number of decoded bytes.
int decode_base64_text(char* out, const char* text, const unsigned char* table, int* length = nullptr);

// 72-character lines ended by a single line feed; flushes the output. 1.
int base64_encode_stream(FILE* input, FILE* output);

// Decodes the message from its current position to its end or to a boundary
// line; 1 at a group boundary or a boundary line, 0 for input that ends
// inside a group or a line starting with '-' that is no boundary line.
int base64_decode_stream(msgfile_handle handle, FILE* output, const unsigned char* table, const char* boundary);

// Appends "\r\n<boundary>\r\n", the BASE64 lines of the input and
// "<boundary>--\r\n" to the output. 1, -1 input cannot be opened, -2 output
// cannot be opened or created.
int append_base64_part(const char* input_path, const char* output_path, const char* boundary_line);

// Decodes the BASE64 section after the given boundary (or the whole message)
// into the output. 1, 0 failed (output deleted), -1 message cannot be
// opened, -2 output cannot be created.
int decode_base64_part(const char* message_path, const char* output_path, const char* boundary);
