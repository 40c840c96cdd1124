// Local new mail as a format module (slot 2): every *.CNM file in a mailbox
// directory is one message of the mailbox's new-mail folder. The module
// lists the files as summaries (reusing newmail.cac for files that did not
// change), opens, reads, creates, rewrites and deletes them. Its message
// entries are also exported by name from tolvane.exe for the outside POP3 and
// IMAP modules.
#pragma once

#include "mailcore/store/formats/format_module.h"

constexpr const char* kNewMailDisplayName = "Zephrin Mail Local New Mail";
constexpr uint32_t NEW_MAIL_CAPABILITIES = 0x1D;

// update_message option: also write the display From and Subject lines.
constexpr int NEW_MAIL_UPDATE_DISPLAY_TEXTS = 0x01;

// Registration (format_module_register).
int fpln_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out);

// The exported message entries (plain C names, C calling convention).
extern "C" {
int _fpln_open_message(void* instance, folder_record* ignored, message_summary* summary, int ignored2, int flags);
int16_t _fpln_close_message(int message);
int _fpln_read(int message, void* buffer, int size);
int _fpln_write(int message, const void* data, int count);
int16_t _fpln_end_finding_messages(void* instance, void** search);
}
