/*
 * Serves the *.MAI directories under a shared directory as folders, and the *.CNR files in them as
 * messages. Registration settles the directory and fills the entry table for location 0. The first
 * folder described also adds a location to the mailbox, and that location's index goes into the
 * folders reported. Message searches keep their state in a heap record that the first call
 * creates, later calls advance and the end call frees. Opening a message yields a number in a
 * handle table, which the read, write, seek, tell and close entries look up again.
 */
#include "mailcore/store/formats/systemwide/systemwide_module.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/find_files.h"
#include "mailcore/store/formats/folder_search.h"
#include "mailcore/store/formats/message_handle_table.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/mailbox/mailbox_manager.h"
#include "mailcore/store/messages/msgfile.h"
#include "mailcore/store/messages/summary_id_index.h"

namespace {

constexpr alloc_id kInstanceId = 2940;
constexpr alloc_id kSearchId = 2941;
constexpr int kMaxMessages = 256;
constexpr int kNameTries = 20;
// Marks an instance registered for an added location. The similar SW_LOCATION_ADDED marks an
// instance that has itself given its mailbox the shared location.
constexpr uint32_t SW_ADDED_LOCATION = 0x01;
constexpr uint32_t SW_LOCATION_ADDED = 0x100;
constexpr size_t kNameFileWidth = 50;
constexpr const char* kNameFile = "ZFFOLDER.ID";

#pragma pack(push, 1)
// Allocated zeroed, so flags and location start at 0. The location changes when the instance is
// registered for an added location or when add_shared_location succeeds.
struct sw_instance {
    format_module_host host;
    char directory[256];
    uint32_t flags;
    uint16_t location;
};
#pragma pack(pop)

// Only the descriptor is kept, because closing writes nothing back to the summary.
struct sw_message {
    int descriptor;
};

// State of one message search. The scanning flag is true while scan holds an open find that must
// be closed, and listed holds the ids that were in the folder's list when the search began.
struct sw_search {
    find_record scan{};
    bool scanning = false;
    summary_id_index listed;
};

message_handle_table<sw_message, kMaxMessages> g_messages;

// A name that is one plain file or directory name, never a path.
bool plain_name(const char* name) { return name && name[0] && !strpbrk(name, "\\/:") && strcmp(name, "..") != 0; }

// The field may be full with no NUL, so out must have room for size + 1 bytes.
void field_text(const char* field, size_t size, char* out) {
    size_t length = strnlen(field, size);
    memcpy(out, field, length);
    out[length] = '\0';
}

// The directory comes from the folder's id, not its display name. An id that is not a plain name
// is refused before any path is built.
bool folder_directory(const sw_instance* self, const folder_record* folder, char* out, size_t size) {
    char id[sizeof folder->id + 1];
    field_text(folder->id, sizeof folder->id, id);
    return plain_name(id) && join_path(out, size, self->directory, id);
}

bool message_path(const sw_instance* self, const folder_record* folder, const message_summary* summary, char* out,
                  size_t size) {
    char directory[MAX_PATH], id[sizeof summary->id + 1];
    field_text(summary->id, sizeof summary->id, id);
    return folder_directory(self, folder, directory, sizeof directory) && plain_name(id) &&
           join_path(out, size, directory, id);
}

// The display name from ZFFOLDER.ID: its first line, 49 characters at most.
void read_display_name(const sw_instance* self, const char* directory_name, folder_record* out) {
    char path[MAX_PATH], folder_dir[MAX_PATH];
    // Cleared first, so a name file that is absent or unreadable leaves an empty name and the
    // folder is still listed.
    out->name[0] = '\0';
    if (!join_path(folder_dir, sizeof folder_dir, self->directory, directory_name) ||
        !join_path(path, sizeof path, folder_dir, kNameFile))
        return;
    FILE* stream = counted_fopen(path, "rb");
    if (!stream) return;
    char line[sizeof out->name] = "";
    if (fgets(line, sizeof line, stream)) {
        line[strcspn(line, "\r\n")] = '\0';
        lstrcpynA(out->name, line, sizeof out->name);
    }
    counted_fclose(stream);
}

// The first listing of a mailbox's folders gives the mailbox the shared
// location, served by this very instance.
void add_shared_location(sw_instance* self) {
    // Folders are described one after another, and this flag stops each of them from adding a
    // location again.
    if (self->flags & SW_LOCATION_ADDED) return;
    auto* mailbox = static_cast<mailbox_record*>(self->host.mailbox);
    if (!mailbox) return;
    int index = mailbox_add_location(mailbox, self->directory, kSystemwideDisplayName,
                                     ADD_LOCATION_NO_FOLDERS | ADD_LOCATION_RECORD_ONLY);
    // The flag stays clear on failure, so the next folder described tries once more.
    if (index <= 0) return;
    // The location has to exist before the instance can be shared with it, and the flag is set
    // only after both steps.
    location_share_instance(mailbox, FORMAT_SLOT_SYSTEMWIDE, index, 0);
    set_location_control_module(mailbox, index, FORMAT_SLOT_SYSTEMWIDE);
    self->flags |= SW_LOCATION_ADDED;
    self->location = static_cast<uint16_t>(index);
}

bool describe_folder(sw_instance* self, const find_record* found, folder_record* out) {
    // The pattern can match an ordinary file with the same extension, so the directory attribute
    // is tested too.
    if (!(found->attributes & FILE_ATTRIBUTE_DIRECTORY) || !plain_name(found->name)) return false;
    *out = folder_record{};
    read_display_name(self, found->name, out);
    lstrcpynA(out->id, found->name, sizeof out->id);
    lstrcpynA(out->file_name, found->name, sizeof out->file_name);
    // Must come before the next line, because the first call may change self->location.
    add_shared_location(self);
    out->location = self->location;
    out->flags |= FOLDER_SHARED_UNSAVED;
    out->module_slot = FORMAT_SLOT_SYSTEMWIDE;
    return true;
}

int16_t sw_release_instance(void* instance) {
    tracked_free(instance);
    return 1;
}

int16_t sw_find_next_folder(void* instance, folder_record* out, void* search) {
    auto* self = static_cast<sw_instance*>(instance);
    auto* record = static_cast<find_record*>(search);
    if (!self || !record) return 0;
    // Entries that describe_folder refuses are passed over, so 0 means that the scan has run out.
    while (find_next_file(record) == 0)
        if (describe_folder(self, record, out)) return 1;
    return 0;
}

int16_t sw_find_first_folder(void* instance, folder_record* out, void** search) {
    auto* self = static_cast<sw_instance*>(instance);
    if (search) *search = nullptr;
    // An added location lists nothing, since the instance of location 0 already reports these
    // folders.
    if (!self || !search || (self->flags & SW_ADDED_LOCATION) || !self->directory[0]) return 0;
    char pattern[MAX_PATH];
    if (!join_path(pattern, sizeof pattern, self->directory, "*.MAI")) return 0;
    find_record* record = begin_folder_search(pattern, FILE_ATTRIBUTE_DIRECTORY, kSearchId, search);
    if (!record) return 0;
    // The first match may not be a folder, and then the search moves on to the next. Nothing is
    // released here when none qualifies; that is left to sw_end_finding_folders.
    if (describe_folder(self, record, out)) return 1;
    return sw_find_next_folder(instance, out, record);
}

int16_t sw_end_finding_folders(void*, void** search) { return end_folder_search(search); }

// Makes the directory and then its name file, and returns 1 only when both are complete. The name
// is drawn once: CreateDirectoryA fails on an existing directory, so a collision gives 0 and does
// not take over another folder.
int16_t sw_create_folder(void* instance, folder_record* folder) {
    auto* self = static_cast<sw_instance*>(instance);
    if (!self || !folder || !folder->name[0] || !self->directory[0]) return 0;
    char stem[16], name[24], directory[MAX_PATH], path[MAX_PATH];
    make_random_hex_name(stem, sizeof stem);
    // Eight characters and .MAI make a name of 12, well within the 24 of name.
    stem[8] = '\0';
    snprintf(name, sizeof name, "%s.MAI", stem);
    // The directory is created last in this chain, so nothing reaches the disk until both paths
    // are known to fit.
    if (!join_path(directory, sizeof directory, self->directory, name) ||
        !join_path(path, sizeof path, directory, kNameFile) || !CreateDirectoryA(directory, nullptr))
        return 0;
    char text[kNameFileWidth + 1];
    // Cuts the name at 49 characters and pads it to 50. A folder called Sales becomes 5 letters
    // and 45 spaces, and even the longest name ends in one space. The NUL is not written to the
    // file.
    snprintf(text, sizeof text, "%-50.49s", folder->name);
    FILE* stream = counted_fopen(path, "wb");
    bool ok = stream && fwrite(text, 1, kNameFileWidth, stream) == kNameFileWidth;
    // Buffered bytes may reach the disk only at the close, so a failing close counts as a failed
    // write.
    if (stream && counted_fclose(stream) != 0) ok = false;
    if (!ok) {
        // The file goes first because RemoveDirectoryA removes only an empty directory.
        DeleteFileA(path);
        RemoveDirectoryA(directory);
    }
    return ok ? 1 : 0;
}

// Serves both closing and releasing a folder, as neither has anything to save or free.
int16_t sw_true_folder(void*, folder_record*) { return 1; }
int16_t sw_open_folder(void*, folder_record*, int) { return 1; }
int16_t sw_refuse_folder(void*, folder_record*) { return 0; }
int16_t sw_refuse_rename(void*, folder_record*, const char*) { return 0; }
int16_t sw_refuse_update(int, void*, folder_record*, message_summary*) { return 0; }
int16_t sw_release_message(void*, folder_record*, message_summary*, int) { return 1; }

// Fills the summary from the next message file not listed yet.
int16_t next_message(sw_instance* self, folder_record* folder, message_summary* out, sw_search* search) {
    for (;;) {
        // The first call finds scanning false and starts the scan below; later turns and calls
        // continue it. If no file matches, scanning stays false and a later call starts over.
        int found = search->scanning ? find_next_file(&search->scan) : -1;
        if (!search->scanning) {
            char directory[MAX_PATH], pattern[MAX_PATH];
            if (!folder_directory(self, folder, directory, sizeof directory) ||
                !join_path(pattern, sizeof pattern, directory, "*.CNR"))
                return 0;
            found = find_first_file(pattern, &search->scan, 0);
            search->scanning = found == 0;
        }
        // Covers both an empty directory and the end of the scan.
        if (found != 0) return 0;
        // Files already in the folder's list are skipped, so a search over an open folder yields
        // only new arrivals. With A.CNR listed and B.CNR new, the loop passes A.CNR and returns
        // B.CNR.
        if (search->listed.find(search->scan.name) >= 0 || !plain_name(search->scan.name)) continue;
        *out = message_summary{};
        // Needed before message_path, which builds the path from this id.
        lstrcpynA(out->id, search->scan.name, sizeof out->id);
        out->folder = folder;
        char path[MAX_PATH];
        if (message_path(self, folder, out, path, sizeof path)) {
            // A file that cannot be read is still listed, unfilled.
            if (msgfile_handle handle = msgfile_open(path, 0)) {
                scan_message_summary(handle, out);
                msgfile_close(handle);
            }
        }
        // The file's name is the message's id, whatever its header says.
        memset(out->id, 0, sizeof out->id);
        lstrcpynA(out->id, search->scan.name, sizeof out->id);
        memset(out->file_name, 0, sizeof out->file_name);
        lstrcpynA(out->file_name, search->scan.name, sizeof out->file_name);
        // Set again after the scan, which was given the whole summary to fill. The size is taken
        // from the directory entry, so it is right even for a file that could not be opened.
        out->folder = folder;
        out->size = search->scan.size;
        return 1;
    }
}

// A call with refresh set starts no search and leaves the search pointer null.
int16_t sw_find_first_message(void* instance, int refresh, folder_record* folder, message_summary* out,
                              void** search) {
    auto* self = static_cast<sw_instance*>(instance);
    if (search) *search = nullptr;
    if (refresh || !self || !folder || !out || !search) return 0;
    // Handed to the caller before the first file is looked for, so the end call can free it even
    // when this call returns 0.
    auto* record = new (std::nothrow) sw_search;
    if (!record) return 0;
    *search = record;
    // Only ids present now are noted; summaries added to the list later in the search are not
    // consulted. A folder without a list gets each plainly named file reported.
    if (list_header* list = folder->summaries)
        for (list_node* node = list->first; node; node = node->next)
            record->listed.add(static_cast<message_summary*>(dlist_element(list, node))->id, 0);
    return next_message(self, folder, out, record);
}

int16_t sw_find_next_message(void* instance, int, folder_record* folder, message_summary* out, void* search) {
    if (!search) return 0;
    return next_message(static_cast<sw_instance*>(instance), folder, out, static_cast<sw_search*>(search));
}

// Returns 1 or 0 and not the new position, which sw_tell gives.
int sw_seek(int handle, int32_t position) {
    sw_message* message = g_messages.find(handle);
    if (!message || position < 0) return 0;
    return _lseek(message->descriptor, position, SEEK_SET) < 0 ? 0 : 1;
}

int32_t sw_tell(int handle) {
    sw_message* message = g_messages.find(handle);
    return message ? _tell(message->descriptor) : -1;
}

// The folder is needed as well as the summary, because a message id is unique only within its
// folder's directory. An open handle to the file is not looked for.
int16_t sw_delete_message(void* instance, folder_record* folder, message_summary* summary) {
    auto* self = static_cast<sw_instance*>(instance);
    char path[MAX_PATH];
    if (!self || !folder || !summary || !message_path(self, folder, summary, path, sizeof path)) return 0;
    return DeleteFileA(path) ? 1 : 0;
}

// Only FMCTL_REFUSE_SHARED_TRAY answers 1. The two codes that fill a buffer still return 0, so a
// caller has to look at the buffer to learn whether it was filled.
int sw_control(int code, void* instance, intptr_t size, void* out) {
    auto* self = static_cast<sw_instance*>(instance);
    switch (code) {
    case FMCTL_LOCATION_DIRECTORY:
        if (self && out && size > 0) lstrcpynA(static_cast<char*>(out), self->directory, static_cast<int>(size));
        return 0;
    case FMCTL_REFUSE_SHARED_TRAY: return 1;
    case FMCTL_DISPLAY_NAME:
        if (size == 0 && out) strcpy(static_cast<char*>(out), kSystemwideDisplayName);
        return 0;
    default: return 0;
    }
}

}  // namespace

// Returns a handle from 1 upwards, or -1. With OPEN_MESSAGE_APPEND it creates a file under a new
// random name and writes that name into the summary; otherwise it opens the file named by the
// summary's id for reading only.
extern "C" int _fplsw_open_message(void* instance, folder_record* folder, message_summary* summary, int, int flags) {
    auto* self = static_cast<sw_instance*>(instance);
    if (!self || !folder || !summary) return -1;
    char path[MAX_PATH];
    int descriptor = -1;
    if (flags & OPEN_MESSAGE_APPEND) {
        char directory[MAX_PATH];
        if (!folder_directory(self, folder, directory, sizeof directory)) return -1;
        // Stops at the first file created or after kNameTries names. Only EEXIST leads to another
        // turn; other errors end the call.
        for (int attempt = 0; attempt < kNameTries && descriptor < 0; ++attempt) {
            char stem[16], name[24];
            make_random_hex_name(stem, sizeof stem);
            stem[8] = '\0';
            snprintf(name, sizeof name, "%s.CNR", stem);
            if (!join_path(path, sizeof path, directory, name)) return -1;
            // Created only when it does not exist, so two writers never share a name.
            descriptor = counted_open(path, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
            if (descriptor >= 0) {
                // Both fields are cleared first so that no bytes of an earlier, longer name
                // remain. The summary is not touched unless a file was created.
                memset(summary->id, 0, sizeof summary->id);
                lstrcpynA(summary->id, name, sizeof summary->id);
                memset(summary->file_name, 0, sizeof summary->file_name);
                lstrcpynA(summary->file_name, name, sizeof summary->file_name);
            } else if (errno != EEXIST) {
                return -1;
            }
        }
    } else if (message_path(self, folder, summary, path, sizeof path)) {
        descriptor = counted_open(path, _O_RDONLY | _O_BINARY, 0);
    }
    // Reached with -1 when all names were taken, when an id was refused or when the file would not
    // open.
    if (descriptor < 0) return -1;
    auto* message = new (std::nothrow) sw_message{descriptor};
    int handle = message ? g_messages.add(message) : 0;
    // Either the record could not be allocated or the table had no room. The file is closed before
    // it is deleted, and only a file created by this call is removed.
    if (!handle) {
        delete message;
        counted_close(descriptor);
        if (flags & OPEN_MESSAGE_APPEND) DeleteFileA(path);
        return -1;
    }
    return handle;
}

extern "C" int16_t _fplsw_close_message(int handle) {
    // The handle is gone from here on, even if the close below fails and the result is 0.
    sw_message* message = g_messages.take(handle);
    if (!message) return 0;
    bool ok = counted_close(message->descriptor) == 0;
    delete message;
    return ok ? 1 : 0;
}

// Reads at most size - 1 bytes and adds no terminator. An unknown handle or a size of 1 gives 0,
// just like the end of the file; only a failed read gives -1.
extern "C" int _fplsw_read(int handle, void* buffer, int size) {
    sw_message* message = g_messages.find(handle);
    if (!message || !buffer || size <= 1) return 0;
    int count = _read(message->descriptor, buffer, static_cast<unsigned>(size - 1));
    return count < 0 ? -1 : count;
}

// Writing zero bytes is a success with result 0, while bad arguments and failures give -1. A
// positive result below count is a partial write that the caller must continue.
extern "C" int _fplsw_write(int handle, const void* data, int count) {
    sw_message* message = g_messages.find(handle);
    if (!message || !data || count < 0) return -1;
    if (count == 0) return 0;
    int written = _write(message->descriptor, data, static_cast<unsigned>(count));
    return written < 0 ? -1 : written;
}

extern "C" int16_t _fplsw_end_finding_messages(void*, void** search) {
    if (search && *search) {
        auto* record = static_cast<sw_search*>(*search);
        // A find is open only if the scan ever matched, and it must be closed before its record is
        // freed. Clearing the caller's pointer makes a second end call do nothing.
        if (record->scanning) find_close(&record->scan);
        delete record;
        *search = nullptr;
    }
    return 1;
}

int fpsw_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out) {
    // Set first, so each return of 0 below leaves the caller with a null instance.
    if (instance_out) *instance_out = nullptr;
    char directory[256] = "";
    if (location_directory && *location_directory) {
        lstrcpynA(directory, location_directory, sizeof directory);
    } else if (location_index == 0) {
        // The configured shared directory; without one there are no
        // systemwide folders (never the root of the current drive).
        DWORD length = GetEnvironmentVariableA("MAI", directory, sizeof directory);
        // The call returns the length without the NUL when the value fits, and the size needed
        // when it does not. So 255 characters are accepted, while 256 or more give at least 256
        // and are refused.
        if (length == 0 || length >= sizeof directory) return 0;
    }
    // An added location registered without a directory ends here, because the environment is read
    // only for location 0.
    if (!directory[0]) return 0;
    auto* instance = static_cast<sw_instance*>(tracked_calloc(sizeof(sw_instance), kInstanceId));
    if (!instance) return 0;
    lstrcpynA(instance->directory, directory, sizeof instance->directory);
    if (host) instance->host = *host;
    if (location_index != 0) {
        // This flag keeps sw_find_first_folder from listing the same folders again for the added
        // location.
        instance->flags = SW_ADDED_LOCATION;
        instance->location = static_cast<uint16_t>(location_index);
    }
    if (instance_out) *instance_out = instance;
    // An added location needs only its instance; the entries are filled in once, for location 0.
    if (location_index != 0 || !out) return 1;
    *out = format_module{};
    out->capabilities = 0x03;
    // The same instance also serves the location that add_shared_location gives the mailbox.
    out->default_instance = instance;
    out->version = 1;
    out->slot = FORMAT_SLOT_SYSTEMWIDE;
    lstrcpynA(out->display_name, kSystemwideDisplayName, sizeof out->display_name);
    out->release_instance = sw_release_instance;
    out->find_first_folder = sw_find_first_folder;
    out->find_next_folder = sw_find_next_folder;
    out->end_finding_folders = sw_end_finding_folders;
    out->create_folder = sw_create_folder;
    out->open_folder = sw_open_folder;
    out->close_folder = sw_true_folder;
    out->delete_folder = sw_refuse_folder;
    out->rename_folder = sw_refuse_rename;
    out->find_first_message = sw_find_first_message;
    out->find_next_message = sw_find_next_message;
    out->end_finding_messages = _fplsw_end_finding_messages;
    out->open_message = _fplsw_open_message;
    out->close_message = _fplsw_close_message;
    out->read = _fplsw_read;
    out->write = _fplsw_write;
    out->delete_message = sw_delete_message;
    // Refused, so the update entry never rewrites a message file that lies in the shared
    // directory.
    out->update_message = sw_refuse_update;
    out->release_message = sw_release_message;
    out->release_folder = sw_true_folder;
    out->seek = sw_seek;
    out->tell = sw_tell;
    out->control = sw_control;
    return 1;
}
