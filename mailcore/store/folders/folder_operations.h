// Folder and message operations that do not depend on a folder's format:
// create, open, close, delete and rename folders; find them; copy, move and
// delete messages; store flags and summaries; import a message file. Each
// keeps the folder's counters and summary list in step with the files, tells
// an open folder's owner window what changed (1174 renamed, 1175 message
// deleted, 1176 message added) and reaches the files only through the
// folder's format module. Callers hold the mailbox's lock around them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/store/mailbox/mailbox_record.h"
#include "sdk/tolvane_module.h"

// folder_open flags (the whole word also goes to the module).
constexpr int32_t FOLDER_OPEN_NO_LISTING = 0x02;
constexpr int32_t FOLDER_OPEN_REFUSE_OPEN = 0x04;

// next_folder flag: only open folders.
constexpr int32_t NEXT_FOLDER_OPEN_ONLY = 0x02;

// folder_delete_message flags.
constexpr int32_t DELETE_MESSAGE_ATTACHMENT_FILES = 0x01;
constexpr int32_t DELETE_MESSAGE_KEEP_NO_COPY = 0x02;
constexpr int32_t DELETE_MESSAGE_KEEP_ANNOTATION = 0x04;

// folder_copy_message results.
constexpr int32_t COPY_FAILED = 0;
constexpr int32_t COPY_DONE = 1;
constexpr int32_t COPY_WITH_ATTACHMENT_FILES = 2;

// Role bit of the hierarchy entry of "Deleted Messages".
constexpr uint32_t ROLE_DELETED_MESSAGES = 0x100;
constexpr const char* kDeletedMessagesFolder = "Deleted Messages";

// Creating (null module name: the version-2 format). The new folder is in
// the mailbox's folder list; the hierarchy is the caller's business.
folder_record* SERVICE_CALL folder_create_ex(mailbox_record* mailbox, const char* module_name, const char* name,
                                             int32_t ignored, int32_t location);
folder_record* SERVICE_CALL folder_create(mailbox_record* mailbox, const char* module_name, const char* name);

int32_t SERVICE_CALL folder_open(folder_record* folder, HWND owner, int32_t flags);
int32_t SERVICE_CALL folder_close(folder_record* folder);
int32_t SERVICE_CALL folder_delete(folder_record* folder);
int32_t SERVICE_CALL folder_rename(folder_record* folder, const char* new_name);

folder_record* SERVICE_CALL find_folder_by_id(mailbox_record* mailbox, const char* id, char* name_out,
                                              int32_t size);
folder_record* SERVICE_CALL find_folder_by_name(mailbox_record* mailbox, const char* name);
// The folder after *iterator (the first for a null one) at the location (-1:
// any), with flag 0x02 only open ones; null at the end.
folder_record* SERVICE_CALL next_folder(mailbox_record* mailbox, void** iterator, int32_t flags,
                                        int32_t location);
HWND SERVICE_CALL folder_get_owner_window(folder_record* folder);

int32_t SERVICE_CALL folder_copy_message(message_summary* summary, folder_record* destination);
int32_t SERVICE_CALL folder_move_message(message_summary* summary, folder_record* destination);
int32_t SERVICE_CALL folder_delete_message(message_summary* summary, int32_t flags);
int32_t SERVICE_CALL folder_update_message_flags(message_summary* summary);
int32_t SERVICE_CALL folder_update_message_summary(message_summary* summary);
int32_t SERVICE_CALL folder_set_message_read(message_summary* summary, int32_t read);
int32_t SERVICE_CALL folder_release_message(message_summary* summary);
// 1 when the file was read and copied into the folder; 0 when it could not
// be opened or the copy failed.
int32_t SERVICE_CALL folder_import_message_file(folder_record* folder, const char* path, message_summary* summary_out,
                                                int32_t ignored, int32_t extra_flags);

// What the operations share (folder_support.cpp).
// The folder whose counters, owner window and walk position count: the
// mailbox's new-mail folder for a folder attached to it.
folder_record* counted_folder(folder_record* folder);
// Sends a notification to the counted folder's owner window, if any.
void notify_folder_owner(folder_record* folder, unsigned code, const void* argument);
// Sets the summary list of a folder record up in place.
void prepare_summary_list(folder_record* folder);
