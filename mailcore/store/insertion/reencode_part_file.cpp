/*
 * Encodes a changed part file back into its transfer encoding. The encoded text goes to a new
 * temporary file, and the decoded file is deleted and path changed only once that is written and
 * closed without error. On failure path therefore still names the decoded file, which its owner
 * has to delete.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/enclosures/uuencode.h"
#include "mailcore/store/insertion/insert_message_text.h"
#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/quoted_printable.h"

int reencode_part_file(const message_part* part, char* path) {
    if (!part || !path) return 0;
    int encoding = part->encoding;
    // Other encodings count as success, with file and path untouched.
    if (encoding != PART_QUOTED_PRINTABLE && encoding != PART_BASE64 && encoding != PART_UUENCODE) return 1;
    char encoded[MAX_PATH];
    if (!make_temp_file_name(encoded, sizeof encoded)) return 0;
    FILE* output = counted_fopen(encoded, "wb");
    if (!output) return 0;
    bool done = true;
    if (encoding == PART_UUENCODE) {
        uuencode_file_to_stream(output, path);
    } else {
        FILE* input = counted_fopen(path, "rb");
        if (!input) {
            done = false;
        } else {
            done = (encoding == PART_BASE64 ? base64_encode_stream(input, output) : qp_encode_stream(input, output)) == 1;
            counted_fclose(input);
        }
    }
    done = !ferror(output) && done;
    if (counted_fclose(output) != 0 || !done) {
        DeleteFileA(encoded);
        return 0;
    }
    DeleteFileA(path);
    lstrcpynA(path, encoded, MAX_PATH);
    return 1;
}
