/*
 * Writes a single-part message out as a text file. The parsed header picks the decoder, the header
 * lines are copied or skipped, and the body then runs through that decoder into the output. A
 * multipart message is refused.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/enclosures/binhex.h"
#include "mailcore/store/enclosures/uuencode.h"
#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/charset_tables.h"
#include "mailcore/store/mime/mime_header.h"
#include "mailcore/store/mime/quoted_printable.h"

int decode_message_to_file(msgfile_handle handle, char* path, int header_flag) {
    if (!path) return 0;
    mime_header_record record;
    if (!mime_parse_header(handle, &record)) return 0;
    if (record.type == MIME_MULTIPART) {
        mime_free_tree(&record);
        return 0;
    }
    if (!*path && !make_temp_file_name(path, MAX_PATH)) return 0;
    // Text mode: every line feed, also one a decoder produces, becomes CR LF.
    FILE* output = counted_fopen(path, "w");
    if (!output) return 0;

    // Parsing has moved the handle, so the header is read again from the start. The loop runs even
    // without header_flag, because it leaves the handle at the first body line.
    msgfile_seek(handle, 0);
    std::string line;
    while (msgfile_read_whole_line(handle, line)) {
        if (header_flag) fputs(line.c_str(), output);
        if (line == "\n") break;
    }

    // For a text part the boundary field holds the charset name.
    const unsigned char* table = record.type == MIME_TEXT ? charset_table(record.params.boundary) : nullptr;
    switch (record.encoding) {
    case MIME_ENC_QUOTED_PRINTABLE: qp_decode_stream(handle, output, table, nullptr); break;
    case MIME_ENC_BASE64: base64_decode_stream(handle, output, table, nullptr); break;
    case MIME_ENC_BINHEX: binhex_decode_to_stream(handle, output); break;
    case MIME_ENC_UUENCODE: uudecode_to_stream(handle, output); break;
    // Encodings without a decoder land here, such as the 0 of a header that names none.
    default:
        while (msgfile_read_whole_line(handle, line)) {
            if (record.encoding == MIME_ENC_8BIT)
                for (char& c : line) c = static_cast<char>(map_charset_byte(table, static_cast<unsigned char>(c)));
            fwrite(line.data(), 1, line.size(), output);
        }
        break;
    }
    // Buffered output may fail only at the close, so the close decides the result.
    return counted_fclose(output) == 0 ? 1 : 0;
}
