// One part of a multipart message written out as a message file of its own
// and attached as a one-message folder, so that it can be read, copied or
// shown like any folder message.
#pragma once

#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/mime/mime_header.h"

// Writes the child (a record from the children of the message's top-level
// header) into path, or into a new "<random>.ZF$" in the scratch directory
// (the base directory when none is set) when path is null or empty. The
// summary, filled by the caller for the whole message, is completed for the
// part and attached with flags 0x60: the file goes when the summary is
// detached. 1/0.
int extract_part_as_message(message_summary* summary, const char* path, const char* message_path,
                            const mime_header_record* child, const char* boundary);
