// Any message file on disk handled as a folder message: one pseudo-folder
// (slot 0, never listed) to which a summary is attached by path, so that the
// message-file layer, copying and outside modules open, read and delete the
// file through the same entries as any folder message.
#pragma once

#include "mailcore/store/formats/format_module.h"

// Attach flags (kept at offset 188 of the summary).
constexpr uint32_t SINGLE_FILE_DELETE_ON_DETACH = 0x20;
constexpr uint32_t SINGLE_FILE_DETACH_ON_RELEASE = 0x40;

// Registration: fills the entries, capability 0x03, no instance; always 1.
int single_file_register(format_module_host* host, format_module* out, const char* location_directory,
                         int location_index, void** instance_out);

// The pseudo-folder every attached summary points at.
folder_record* single_file_folder();

// 1, or 0 when the path cannot be copied.
int single_file_folder_attach(message_summary* summary, const char* path, uint32_t attach_flags);
// 1 after detaching (deleting the file with flag 0x20); 0 when not attached.
int single_file_folder_detach(message_summary* summary);
// The attached path, or null.
const char* single_file_path(const message_summary* summary);
