// The Unix-mailbox folder format (slot 4, "Unix Mailbox Format"): a folder
// is one *.MBX file in which every message begins with a "From " separator
// line, plus its index (.ZFG). A message read through the module starts at
// its header (the separator line is the mailbox's, not the message's); a
// message appended gets a separator line, CR LF line ends and its body lines
// that begin "From " written as ">From ". Deleted messages are only marked in
// the index.
#pragma once

#include "mailcore/store/formats/format_module.h"

constexpr const char* kUnixMailboxDisplayName = "Unix Mailbox Format";

int fpux_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out);
