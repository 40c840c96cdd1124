// BinHex 4.0: the marker line, an empty line, then ':' and the run-length
// coded header, data fork and resource fork packed six bits per character,
// each section closed by its CRC, and a closing ':'.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mailcore/store/messages/msgfile.h"

// Results of the decoders.
enum binhex_result : int {
    BINHEX_OK = 0,
    BINHEX_BAD_HEADER = 1,   // header CRC mismatch or a name over 63 characters
    BINHEX_BAD_DATA = 2,     // data-fork CRC mismatch, cut data, or no output
    BINHEX_NOT_FOUND = 4,
    BINHEX_NO_PATH = 5,
};

constexpr int BINHEX_NAME_SIZE = 64;

// The CRC-16 (polynomial 0x1021, initial 0) with the byte's bits shifted in
// from the top; a section's CRC is complete after two zero bytes.
uint16_t binhex_crc_update(uint16_t* crc, uint8_t byte);

// 1/0 (0 when the file cannot be opened).
int binhex_encode_file_to_stream(FILE* output, const char* path);

// Decodes the data fork into the file at path; with name_only the stored
// name is copied into path (64 bytes) instead. A file whose data does not
// check out is removed again, so a damaged enclosure leaves nothing behind.
int binhex_decode_file(msgfile_handle handle, char* path, int name_only);

// The same, writing the data fork into an open stream.
int binhex_decode_to_stream(msgfile_handle handle, FILE* output);

// Finds the marker and reads the header: 1 with a valid header, else 0.
int binhex_read_header(msgfile_handle handle, char* name, uint32_t* data_length, uint32_t* resource_length);
