// Systemwide folders (slot 3, "Systemwide Folders"): folders shared by every
// user, each a directory *.MAI under one shared directory with its name in
// ZFFOLDER.ID and one plain message file *.CNR per message. The first listing
// of a mailbox's folders adds the shared location "Systemwide Folders" to
// that mailbox. The shared directory is the one registration is given or,
// given none, the environment variable MAI; with neither there are no
// systemwide folders.
#pragma once

#include "mailcore/store/formats/format_module.h"

constexpr const char* kSystemwideDisplayName = "Systemwide Folders";

int fpsw_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out);

// The message entries exported by name for outside modules.
extern "C" {
int _fplsw_open_message(void* instance, folder_record* folder, message_summary* summary, int ignored, int flags);
int16_t _fplsw_close_message(int message);
int _fplsw_read(int message, void* buffer, int size);
int _fplsw_write(int message, const void* data, int count);
int16_t _fplsw_end_finding_messages(void* instance, void** search);
}
