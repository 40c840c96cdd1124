// The registry of folder formats: 20 slots of format_module copies and the one
// host block handed to every registration. Slot 0 is the single message file,
// slot 1 the version-2 folders (the default); a null slot ends every walk.
#pragma once

#include "mailcore/store/formats/format_module.h"

struct format_module_table_record {
    format_module* slots[FORMAT_SLOT_COUNT];
    format_module_host* host;
};

// The process-wide table.
format_module_table_record* format_module_table();

// The host block, created at the first call.
format_module_host* format_host();

// Calls the registration function for location 0 and copies the block into
// the slot; 1/0. Replaces what the slot held.
int install_format_module(int slot, format_module_register registration, const char* location_directory);

// The mailbox manager's registration: calls the registration function for
// the location and hands back the instance it made; for location 0, when the
// slot is still empty, copies the block into the slot (allocation id 2303 +
// slot). 1/0 as the registration answered.
int register_format_module(int slot, format_module_register registration, const char* location_directory,
                           int location_index, void** instance_out);

// The instance is being released: the slot's block no longer names it as its
// default.
void forget_default_instance(int slot, void* instance);

// Frees every block without touching instances (their mailboxes release
// them); the host block stays.
void discard_format_module_blocks();

// Frees every copy (releasing each default instance) and the host block.
void discard_format_modules();

// Null name: the version-2 module; else the first slot whose display name
// matches, ignoring case; null when none.
format_module* find_format_module(const char* display_name);

// The folder's module (null when the folder is null, its slot is 20 or more
// or its location was removed) and through instance_out the module's
// instance at the folder's location (the home instance for a folder outside
// any mailbox).
format_module* get_folder_format_module(const folder_record* folder, void** instance_out);

// The host's query callback: code 2048 gives the instance of the folder's
// own module; every other code null.
void* format_module_query(int code, int ignored, folder_record* folder, int ignored2);

// The control entry of the module in the slot called with a null instance;
// 0 when the slot or the entry is empty.
int invoke_format_module_control(int slot, int code, int size, void* out);

// 1280 the folder's file name, 1281 the mailbox directory, anything else the
// module's control with the folder's instance. 1/0.
int folder_get_property(folder_record* folder, int code, int size, void* out);

// The capability word of the summary's folder's module, 0 when none.
uint32_t folder_get_format_type(const message_summary* summary);
