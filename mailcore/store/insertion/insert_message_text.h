// Adding a text fragment (a disclaimer, as a rule) at the top or bottom of
// a message's first text part. The part is decoded, changed, encoded again
// in its own transfer encoding and put back; every byte of the message
// outside the changed part stays as it was. 8-bit text is never mapped
// through a charset, so what is decoded is encoded back to the same bytes.
#pragma once

#include "mailcore/store/parts/message_parts.h"

enum insert_text_flags : int { INSERT_AT_TOP = 1 };

// The fragment comes from text_file; an HTML part takes html_file when one
// is given and can be read, else the text in a BLOCKQUOTE. In a
// multipart/alternative the text part right after the first one (its HTML
// form, as a rule) is changed too. With a null output path the message file
// itself is replaced, only once the complete result is written.
// 1 inserted; 0 nothing done (no text part, or a message part comes before
// it); -1 failure (the message unchanged, no output left).
int insert_message_text(const char* output_path, const char* message_path, const char* text_file,
                        const char* html_file, int flags);

// Changes a decoded part file in place by the part's subtype. 1/0.
int insert_text_into_part(const message_part* part, const char* part_file, const char* text_file,
                          const char* html_file, int flags);

// Encodes the part file again in the part's transfer encoding into a new
// temporary file, deletes the decoded file and writes the new path into
// path (MAX_PATH bytes). Parts without a transfer encoding stay as they
// are. 1/0.
int reencode_part_file(const message_part* part, char* path);
