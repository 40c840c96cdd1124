// Opening, reading, writing and deleting new-mail files. A handle is a
// number 1..kMaxMessages naming an entry of the module's own table, so the
// same number means the same message on every target.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/formats/message_handle_table.h"
#include "mailcore/store/formats/new_mail/new_mail_internal.h"
#include "mailcore/store/formats/new_mail/new_mail_module.h"
#include "mailcore/store/headers/file_space.h"

namespace {

constexpr source_id kSource = 13200;
constexpr alloc_id kMessageId = 2920;
constexpr int kMaxMessages = 512;
constexpr int kNameTries = 20;
constexpr uint32_t kDiskReserve = 2048;

#pragma pack(push, 1)
// One open message. The summary is borrowed, not owned: _fpln_close_message still writes to it for
// an append handle, so the caller must keep it alive until the close.
struct message_handle {
    int32_t descriptor;
    int32_t flags;
    message_summary* summary;
};
#pragma pack(pop)

message_handle_table<message_handle, kMaxMessages> g_messages;

// Free space check of a drive-letter directory: below the expected size
// plus a reserve the creation is refused and the instance remembers it.
bool room_for(new_mail_instance* self, uint32_t expected) {
    const char* directory = self->directory;
    // Only a path such as C:\MAIL is measured. Any other form, a network share for example,
    // passes, and disk_full keeps its earlier value.
    if (!(directory[0] && directory[1] == ':')) return true;
    int32_t free_kb = path_free_kb(directory);
    if (free_kb < 0) return true;  // the drive does not say; let the write find out
    // Widened before multiplying: 4194304 KB is exactly 2^32 bytes and would wrap to 0 in 32 bits.
    uint64_t free_bytes = static_cast<uint64_t>(free_kb) * 1024u;
    // With 10000 bytes expected the limit is 12048, so 11 KB free (11264) is refused and 12 KB
    // (12288) passes.
    if (free_bytes < static_cast<uint64_t>(expected) + kDiskReserve) {
        self->disk_full = 1;
        return false;
    }
    self->disk_full = 0;
    return true;
}

// Returns an open descriptor, with the chosen path left in path, or -1. The summary takes the new
// name only once the create has succeeded, so a failed call leaves it unchanged.
int open_new_file(new_mail_instance* self, message_summary* summary, char* path, size_t size) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        char stem[16];
        make_random_hex_name(stem, sizeof stem);
        char name[16];
        // The count includes the NUL, so 9 keeps at most 8 characters; the extension makes that 12
        // and a NUL, within the 16 of name.
        lstrcpynA(name, stem, 9);
        lstrcatA(name, ".CNM");
        if (!new_mail_path(self, name, path, size)) return -1;
        // Created only when it does not exist, so two writers never share a name.
        int descriptor = counted_open(path, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (descriptor >= 0) {
            lstrcpynA(summary->file_name, stem, sizeof summary->file_name);
            lstrcpynA(summary->id, name, sizeof summary->id);
            return descriptor;
        }
        // Only a name already taken is worth another draw; other errors go straight back to the
        // caller.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// Joins without inspecting the name, since count_message_files passes a wildcard through it. Code
// that takes a name from a summary must refuse separators and colons first.
bool new_mail_path(const new_mail_instance* instance, const char* name, char* out, size_t size) {
    return instance && name && join_path(out, size, instance->directory, name) != nullptr;
}

// The id may fill its field with no NUL after it, so it is copied into a buffer one byte longer
// and ended there before string functions touch it.
void summary_id_text(const message_summary* summary, char* out, size_t size) {
    char id[sizeof summary->id + 1];
    memcpy(id, summary->id, sizeof summary->id);
    id[sizeof summary->id] = '\0';
    lstrcpynA(out, id, static_cast<int>(size));
}

extern "C" int _fpln_open_message(void* instance, folder_record*, message_summary* summary, int, int flags) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (!self || !summary) return -1;
    char path[MAX_PATH] = "";
    int descriptor;
    if (flags & OPEN_MESSAGE_APPEND) {
        // The caller sets summary->size to the expected length before an append open; a refusal
        // returns here, before the failure message below.
        if (!room_for(self, summary->size)) return -1;
        descriptor = open_new_file(self, summary, path, sizeof path);
    } else {
        char id[sizeof summary->id + 1];
        summary_id_text(summary, id, sizeof id);
        // The id is a file name in the directory, never a path of its own.
        if (!id[0] || strpbrk(id, "\\/:") || !new_mail_path(self, id, path, sizeof path)) {
            descriptor = -1;
            errno = ENOENT;
        } else {
            descriptor = counted_open(path, _O_RDONLY | _O_BINARY, 0);
        }
    }
    if (descriptor < 0) {
        // The path is still empty when the id was refused, and then the directory is named
        // instead.
        write_system_message_fmt(kSource, MSG_INFORMATIONAL, "NEWMAIL: open_message failed (%d) on %.40s", errno,
                                 path[0] ? path : self->directory);
        return -1;
    }
    auto* message = static_cast<message_handle*>(tracked_calloc(sizeof(message_handle), kMessageId));
    int handle = message ? g_messages.add(message) : 0;
    // The table numbers from 1, so 0 stands for no entry. An append open must also take back the
    // empty file it has just made, after closing it, because Windows normally refuses to delete an
    // open file.
    if (!handle) {
        tracked_free(message);
        counted_close(descriptor);
        if (flags & OPEN_MESSAGE_APPEND) DeleteFileA(path);
        return -1;
    }
    message->descriptor = descriptor;
    message->flags = flags;
    message->summary = summary;
    return handle;
}

extern "C" int16_t _fpln_close_message(int handle) {
    // Taking the entry out of the table ends the handle at once, so no later call can reach the
    // freed record through it.
    message_handle* message = g_messages.take(handle);
    if (!message) return 0;
    if (message->descriptor < 0) {
        tracked_free(message);
        return 0;
    }
    // A created message gets its real length here, replacing the expected size. This has to come
    // before the close because it asks the open descriptor.
    if ((message->flags & OPEN_MESSAGE_APPEND) && message->summary) {
        long length = _filelength(message->descriptor);
        if (length >= 0) message->summary->size = static_cast<uint32_t>(length);
    }
    counted_close(message->descriptor);
    tracked_free(message);
    return 1;
}

// Reads at most size - 1 bytes, so a 4096 byte buffer gets up to 4095, and adds no terminator. The
// end of the file and an error both give 0.
extern "C" int _fpln_read(int handle, void* buffer, int size) {
    message_handle* message = g_messages.find(handle);
    if (!message || !buffer || size <= 1) return 0;
    int count = _read(message->descriptor, buffer, static_cast<unsigned>(size - 1));
    return count < 0 ? 0 : count;
}

// The count may be lower than asked, and an error gives 0, so the caller has to compare it with
// count.
extern "C" int _fpln_write(int handle, const void* data, int count) {
    message_handle* message = g_messages.find(handle);
    if (!message || !data || count <= 0) return 0;
    int written = _write(message->descriptor, data, static_cast<unsigned>(count));
    return written < 0 ? 0 : written;
}

int fpln_seek(int handle, int32_t position) {
    message_handle* message = g_messages.find(handle);
    if (!message || position < 0) return 0;
    return _lseek(message->descriptor, position, SEEK_SET) < 0 ? 0 : 1;
}

int32_t fpln_tell(int handle) {
    message_handle* message = g_messages.find(handle);
    return message ? _tell(message->descriptor) : -1;
}

int16_t fpln_delete_message(void* instance, folder_record*, message_summary* summary) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (!self || !summary) return 0;
    char id[sizeof summary->id + 1], path[MAX_PATH];
    summary_id_text(summary, id, sizeof id);
    if (!id[0] || strpbrk(id, "\\/:") || !new_mail_path(self, id, path, sizeof path)) return 0;
    return DeleteFileA(path) ? 1 : 0;
}
