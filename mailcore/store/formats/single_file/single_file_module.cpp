/*
 * Lets a message file anywhere on disk be used through the same entries as a folder message.
 * Attaching points a summary at one static pseudo-folder and stores an owned copy of the path in
 * its record_number; opening, deleting and single_file_path read it back from there until a detach
 * frees it. After an open the handle is the C runtime descriptor itself, so reading, writing,
 * seeking and closing need no table. There is no instance, and the folder and message searches
 * find nothing.
 */
#include "mailcore/store/formats/single_file/single_file_module.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/memory/tracked_alloc.h"

namespace {

constexpr alloc_id kPathId = 2900;

// Its address is the mark by which attached recognises a summary, so there must be just this one
// object.
folder_record g_pseudo_folder{};
bool g_prepared = false;

void prepare_pseudo_folder() {
    // Runs once: a second pass would reset the list head while summaries may be on it.
    if (g_prepared) return;
    g_pseudo_folder = folder_record{};
    g_pseudo_folder.module_slot = FORMAT_SLOT_SINGLE_FILE;
    dlist_init(&g_pseudo_folder.summary_list, sizeof(message_summary), LIST_COPY_BLOCK, 0);
    // Points into the record itself, so a plain copy of the record would still refer to this list.
    g_pseudo_folder.summaries = &g_pseudo_folder.summary_list;
    g_prepared = true;
}

// Must hold before record_number is cast to a pointer, because only a summary attached here keeps
// a path in it.
bool attached(const message_summary* summary) {
    return summary && summary->folder == &g_pseudo_folder && summary->record_number != 0;
}

int16_t sf_true(void*) { return 1; }
int16_t sf_no_folder(void*, folder_record*, void**) { return 0; }
int16_t sf_no_next_folder(void*, folder_record*, void*) { return 0; }
int16_t sf_end_search(void*, void**) { return 1; }
int16_t sf_refuse_folder(void*, folder_record*) { return 0; }
int16_t sf_refuse_open_folder(void*, folder_record*, int) { return 0; }
int16_t sf_refuse_rename(void*, folder_record*, const char*) { return 0; }
int16_t sf_no_message(void*, int, folder_record*, message_summary*, void**) { return 0; }
int16_t sf_no_next_message(void*, int, folder_record*, message_summary*, void*) { return 0; }
int16_t sf_no_update(int, void*, folder_record*, message_summary*) { return 0; }
int16_t sf_release_folder(void*, folder_record*) { return 1; }

// Opens for reading and writing whatever flags say, and without _O_CREAT, so the file must already
// exist.
int sf_open_message(void*, folder_record*, message_summary* summary, int, int) {
    if (!attached(summary)) return -1;
    return counted_open(single_file_path(summary), _O_RDWR | _O_BINARY, 0);
}

int16_t sf_close_message(int descriptor) { return counted_close(descriptor) == 0 ? 1 : 0; }
// The runtime's result is passed on as it is: size is used in full and an error gives -1.
int sf_read(int descriptor, void* buffer, int size) { return _read(descriptor, buffer, size); }
int sf_write(int descriptor, const void* data, int count) { return _write(descriptor, data, count); }
int sf_seek(int descriptor, int32_t position) { return _lseek(descriptor, position, SEEK_SET) < 0 ? 0 : 1; }
int32_t sf_tell(int descriptor) { return _tell(descriptor); }

// The 1 says that the summary was attached, not that the file is gone. The attachment and its path
// copy remain until a detach.
int16_t sf_delete_message(void*, folder_record*, message_summary* summary) {
    if (!attached(summary)) return 0;
    DeleteFileA(single_file_path(summary));
    return 1;
}

int16_t sf_release_message(void*, folder_record*, message_summary* summary, int) {
    // With flags 0x60 a release detaches, and the detach then deletes the file; with 0x40 alone
    // the file stays; with 0x20 alone a release does nothing.
    if (attached(summary) && (summary->master_offset & SINGLE_FILE_DETACH_ON_RELEASE))
        single_file_folder_detach(summary);
    return 1;
}

}  // namespace

folder_record* single_file_folder() {
    prepare_pseudo_folder();
    return &g_pseudo_folder;
}

int single_file_register(format_module_host*, format_module* out, const char*, int, void** instance_out) {
    prepare_pseudo_folder();
    // The entries need no state per location, so the caller gets a null instance for each one.
    if (instance_out) *instance_out = nullptr;
    if (!out) return 1;
    *out = format_module{};
    out->capabilities = 0x03;
    out->release_instance = sf_true;
    out->find_first_folder = sf_no_folder;
    out->find_next_folder = sf_no_next_folder;
    out->end_finding_folders = sf_end_search;
    out->create_folder = sf_refuse_folder;
    out->open_folder = sf_refuse_open_folder;
    out->close_folder = sf_refuse_folder;
    out->delete_folder = sf_refuse_folder;
    out->rename_folder = sf_refuse_rename;
    out->find_first_message = sf_no_message;
    out->find_next_message = sf_no_next_message;
    out->end_finding_messages = sf_end_search;
    out->open_message = sf_open_message;
    out->close_message = sf_close_message;
    out->read = sf_read;
    out->write = sf_write;
    out->delete_message = sf_delete_message;
    out->update_message = sf_no_update;
    out->release_message = sf_release_message;
    out->release_folder = sf_release_folder;
    out->seek = sf_seek;
    out->tell = sf_tell;
    return 1;
}

int single_file_folder_attach(message_summary* summary, const char* path, uint32_t attach_flags) {
    if (!summary || !path) return 0;
    prepare_pseudo_folder();
    // Copied before the old path is freed, so path may be the summary's own current path, and a
    // failed copy leaves the earlier attachment intact.
    char* copy = tracked_strdup(path, kPathId);
    if (!copy) return 0;
    // Attaching again frees the old path but leaves the old file on disk, whatever its flags were.
    if (attached(summary)) tracked_free(reinterpret_cast<char*>(summary->record_number));
    summary->folder = &g_pseudo_folder;
    // The summary now owns this string. A byte copy of the summary shares the pointer, so only one
    // of the two may be detached.
    summary->record_number = reinterpret_cast<uintptr_t>(copy);
    summary->master_offset = attach_flags;
    return 1;
}

int single_file_folder_detach(message_summary* summary) {
    if (!attached(summary)) return 0;
    char* path = reinterpret_cast<char*>(summary->record_number);
    // The flags and the path are used up before they are freed and cleared. With the folder
    // cleared as well, a second detach returns 0.
    if (summary->master_offset & SINGLE_FILE_DELETE_ON_DETACH) DeleteFileA(path);
    tracked_free(path);
    summary->folder = nullptr;
    summary->record_number = 0;
    summary->master_offset = 0;
    return 1;
}

// The pointer is valid only until the summary is detached or attached again.
const char* single_file_path(const message_summary* summary) {
    return attached(summary) ? reinterpret_cast<const char*>(summary->record_number) : nullptr;
}
