/*
 * Builds a new index for a folder from its master file alone. The master is scanned through a raw
 * handle for the Ctrl+Z that ends each message, while a second stream on the same file lets the
 * store's reader parse the headers. Each message becomes one record in a new index file, which
 * replaces the old index once it is complete; the counts in the master's header are reset last.
 * rebuild_files owns the handles and the new file, so every early return cleans up.
 */
#include "boxmend/index_rebuild.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "boxmend/run_state.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/version2/version2_compaction.h"
#include "mailcore/store/formats/version2/version2_file_io.h"
#include "mailcore/store/formats/version2/version2_layout.h"
#include "mailcore/store/formats/version2/version2_module.h"
#include "mailcore/store/formats/version2/version2_records.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/messages/msgfile.h"

namespace {

constexpr size_t kMasterWindow = 1 << 20;
// How much is searched for a Ctrl+Z at a time; a longer message takes several rounds.
constexpr size_t kScanChunk = 1 << 16;

void trim_line_end(char* text) {
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = '\0';
}

// The header of the message at the offset, read through the store's own
// version-2 reader, which stops at the message's Ctrl+Z: a message without
// a header end can never make the scan run on into the next one.
bool summarise(folder_record* folder, uint32_t offset, message_summary* out) {
    // Only the folder and the offset are filled in. The folder must name the version 2 slot, and
    // that module must be installed before this is called.
    message_summary where{};
    where.folder = folder;
    where.master_offset = offset;
    msgfile_handle handle = msgfile_open_message(&where, 0);
    if (handle <= 0) return false;
    int scanned = scan_message_summary(handle, out);
    msgfile_close(handle);
    return scanned != 0;
}

// Installs the module only when its slot is empty, so repeated rebuilds in one run reuse it.
bool version2_module_ready() {
    if (format_module_table()->slots[FORMAT_SLOT_VERSION2]) return true;
    return install_format_module(FORMAT_SLOT_VERSION2, fpv2_register, "") == 1;
}

struct rebuild_files {
    HANDLE master = INVALID_HANDLE_VALUE;
    HANDLE index = INVALID_HANDLE_VALUE;
    FILE* stream = nullptr;
    char new_index[MAX_PATH] = "";
    // Runs after the reader and writer in rebuild_folder_index are gone, as they are declared
    // later. The index handle is closed before the delete, since Windows may refuse to delete a
    // file that is still open.
    ~rebuild_files() {
        v2_close(&master);
        v2_close(&index);
        if (stream) counted_fclose(stream);
        if (new_index[0]) DeleteFileA(new_index);  // nothing once it has replaced the index
    }
};

}  // namespace

int rebuild_folder_index(const char* master_path) {
    char index_path[MAX_PATH];
    rebuild_files files;
    // A committed compaction is completed first: its new files share the
    // names this rebuild writes under, and its master is the one to index.
    if (!v2_finish_compaction(master_path, nullptr)) {
        emit_message(kMessageOrdinary, "#006 Could not open the specified folder master file.");
        return 0;
    }
    // Write access is for the header update at the end. Sharing only reads keeps other writers out
    // during the scan.
    files.master = CreateFileA(master_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    folder_header header{};
    DWORD got = 0;
    if (files.master == INVALID_HANDLE_VALUE || !ReadFile(files.master, &header, sizeof header, &got, nullptr) || got != sizeof header ||
        !version2_module_ready()) {
        emit_message(kMessageOrdinary, "#006 Could not open the specified folder master file.");
        return 0;
    }
    // A separate stream has its own file position, so parsing a header doesn't disturb the scan on
    // the handle.
    files.stream = counted_fopen(master_path, "rb");
    if (!files.stream) {
        emit_message(kMessageOrdinary, "#006 Could not open the specified folder master file.");
        return 0;
    }
    if (!v2_sibling_path(index_path, sizeof index_path, master_path, ".ZFI") ||
        !v2_new_index_path(files.new_index, sizeof files.new_index, master_path) ||
        (files.index = v2_create_new(files.new_index)) == INVALID_HANDLE_VALUE) {
        // The name is cleared so that the destructor doesn't delete a file this call didn't
        // create.
        files.new_index[0] = '\0';
        emit_message(kMessageOrdinary, "#007 Could not create the specified folder's new index file.");
        return 0;
    }

    folder_record folder{};
    folder.module_slot = FORMAT_SLOT_VERSION2;
    folder.open_file = files.stream;
    folder.flags = FOLDER_OPEN;

    v2_reader master(files.master, kMasterWindow);
    v2_writer index(files.index, 118 * 2048);
    std::vector<char> chunk(kScanChunk);
    uint64_t position = kV2HeaderSize;
    unsigned unread = 0;
    uint32_t number = 0;
    bool read_failed = false;
    for (;;) {
        // The start of the next message: past NUL padding and stray Ctrl+Z.
        char byte = 0;
        // Jumps to the end of the previous message, then steps on byte by byte. An n of 0 is the
        // normal end of the file, below 0 a read error.
        long n = master.read_at(position, &byte, 1);
        while (n == 1 && (byte == '\0' || byte == kV2MessageEnd)) n = master.read_next(&byte, 1);
        if (n < 0) read_failed = true;
        if (n != 1) break;
        // The reader already stands one past the byte just read, hence the 1 taken off.
        uint64_t start = master.next_offset() - 1;
        // Its end: the next Ctrl+Z (included in the size), or the end of the file.
        uint64_t end = start;
        for (;;) {
            long part = master.read_at(end, chunk.data(), chunk.size());
            if (part <= 0) {
                // At the end of the file part is 0 and this isn't an error: a last message without
                // its Ctrl+Z still gets a record that runs to the end.
                read_failed = part < 0;
                break;
            }
            if (const void* z = memchr(chunk.data(), kV2MessageEnd, static_cast<size_t>(part))) {
                // With a start of 1000 and the Ctrl+Z at 1499, end becomes 1000 + 499 + 1 = 1500:
                // the length is 500, and the next search begins at 1500.
                end += static_cast<uint64_t>(static_cast<const char*>(z) - chunk.data()) + 1;
                break;
            }
            end += static_cast<uint64_t>(part);
        }
        // The start has to fit the 32-bit offset that summarise takes and the record stores.
        if (read_failed || start > 0xFFFFFFFFull) break;
        position = end;

        message_summary summary{};
        bool parsed = summarise(&folder, static_cast<uint32_t>(start), &summary);
        // A failed parse may leave the summary half filled, so it is cleared and given placeholder
        // texts. The message still gets its record, and with its flags at 0 it counts as unread.
        if (!parsed) {
            summary = message_summary{};
            emit_message(kMessageOrdinary, "#008 Parser failure during rebuild operation (badly corrupt master file?)");
            lstrcpynA(summary.from, "Unknown", sizeof summary.from);
            lstrcpynA(summary.subject, "(None)", sizeof summary.subject);
        }
        if (!(summary.flags & MSG_READ)) ++unread;
        trim_line_end(summary.subject);
        trim_line_end(summary.from);
        IMESSAGE record;
        v2_build_index_record(&summary, &record);
        // A message without an id gets 8 random characters and the suffix. Nothing here compares
        // it with other ids; fix_folder_ids finds any clash.
        if (!record.id[0]) {
            char name[16];
            make_random_hex_name(name, sizeof name);
            snprintf(record.id, sizeof record.id, "%.8s.CNR", name);
        }
        record.flags &= ~kV2NeverStored;
        // Place and size come from the scan, not from the parsed summary, so they hold even for a
        // message whose header couldn't be read.
        record.offset = static_cast<uint32_t>(start);
        record.record_number = static_cast<uint16_t>(number++);
        record.length = static_cast<uint32_t>(end - start);
        if (!index.write(&record, sizeof record)) break;
    }
    // Up to this point the old index is untouched, and leaving here deletes only the new file.
    if (read_failed || !index.flush()) {
        emit_message(kMessageOrdinary, "#007 Could not create the specified folder's new index file.");
        return 0;
    }
    // The new file must be closed before it can take the place of the old index.
    v2_close(&files.index);
    unsigned long error = 0;
    if (!v2_replace_file(files.new_index, index_path, &error)) {
        emit_message(kMessageOrdinary, "#007 Could not create the specified folder's new index file.");
        return 0;
    }
    files.new_index[0] = '\0';
    header.unread = static_cast<uint16_t>(unread);
    // Messages once counted as deleted but still present in the master have been indexed again
    // like the others, so nothing counts as deleted any more.
    header.deleted_messages = 0;
    header.deleted_bytes = 0;
    header.maintenance1 = 0;
    header.maintenance2 = 0;
    LARGE_INTEGER zero{};
    DWORD written = 0;
    // The scan has moved the file position, so it goes back to the start before the header is
    // overwritten. A failure here returns 0 although the new index is already in place.
    if (!SetFilePointerEx(files.master, zero, nullptr, FILE_BEGIN) ||
        !WriteFile(files.master, &header, sizeof header, &written, nullptr) || written != sizeof header) {
        emit_message(kMessageOrdinary, "#006 Could not open the specified folder master file.");
        return 0;
    }
    return 1;
}
