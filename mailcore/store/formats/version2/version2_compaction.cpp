/*
 * Rewrites a folder without its deleted messages by copying the kept ones into a new master and a
 * new index beside the old files, then swapping both in. A marker file divides the run: until it
 * exists the old pair is the folder, and from then on each new file that is present stands for its
 * old one. v2_finish_compaction uses this rule to clear away or complete an interrupted run, and
 * v2_pending_compaction to name the files that count. The order of creating the marker, replacing
 * index and master, and deleting the marker must therefore be kept.
 */
#include "mailcore/store/formats/version2/version2_compaction.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/formats/version2/version2_check.h"
#include "mailcore/store/formats/version2/version2_file_io.h"
#include "mailcore/store/formats/version2/version2_layout.h"

namespace {

constexpr size_t kMasterWindow = 4 << 20;
constexpr size_t kIndexWindow = 118 * 2048;

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Everything one run holds open, closed and cleaned up on every way out.
struct compaction_run {
    char master[MAX_PATH]{}, index[MAX_PATH]{};
    char new_master[MAX_PATH]{}, new_index[MAX_PATH]{}, marker[MAX_PATH]{};
    HANDLE old_index = INVALID_HANDLE_VALUE, old_master = INVALID_HANDLE_VALUE;
    HANDLE out_index = INVALID_HANDLE_VALUE, out_master = INVALID_HANDLE_VALUE;
    // Set only after this run has created the file, so abandon leaves alone a leftover that could
    // not be removed.
    bool created_index = false, created_master = false;

    void close_all() {
        v2_close(&old_index);
        v2_close(&old_master);
        v2_close(&out_index);
        v2_close(&out_master);
    }
    // Before the commit: the old folder stays, the new files go.
    int abandon(v2_compaction_report* report, int step, unsigned long error) {
        close_all();
        if (created_index) DeleteFileA(new_index);
        if (created_master) DeleteFileA(new_master);
        report->step = step;
        // An error recorded earlier is kept. Callers pass GetLastError() as an argument, so it is
        // read before the cleanup here can change it.
        if (!report->system_error) report->system_error = error;
        return 0;
    }
};

bool read_header(const char* path, folder_header* header) {
    HANDLE file = v2_open_read_only(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    bool ok = ReadFile(file, header, sizeof *header, &got, nullptr) && got == sizeof *header;
    CloseHandle(file);
    return ok;
}

// Copies one message and its Ctrl+Z; the bytes of the message written, or
// -1 on a read or write failure (a message that runs past the end of the
// master file is a read failure: its record promises bytes that are not there).
// A Ctrl+Z that the record's length counts as the message's end mark (as a
// rebuild records it) goes; every other byte is the message's and stays, so
// the copy reads back as the original did.
int64_t copy_message(v2_reader& from, v2_writer& to, uint32_t offset, uint32_t length) {
    int64_t written = 0;
    if (length > 0) {
        uint64_t at = offset;
        // Computed in 64 bits so that an offset and length near 4 GB do not wrap. With offset 1000
        // and length 50, last is 1049: the loop copies bytes 1000 to 1048, and byte 1049 is then
        // judged together with byte 1050.
        uint64_t last = static_cast<uint64_t>(offset) + length - 1;
        while (at < last) {
            const char* bytes = nullptr;
            long got = from.view(at, static_cast<size_t>(last - at), &bytes);
            if (got <= 0) return -1;
            at += static_cast<uint64_t>(got);
            if (!to.write(bytes, static_cast<size_t>(got))) return -1;
            written += got;
        }
        // The last byte and the one after it decide whether it is the mark.
        char tail[2];
        long got = from.read_at(last, tail, sizeof tail);
        if (got < 1) return -1;
        // The cast to unsigned char keeps a following byte of 0xFF apart from -1, which stands for
        // no byte after the last one, as at the end of the file.
        if (v2_message_bytes(1, tail[0], got > 1 ? static_cast<unsigned char>(tail[1]) : -1) == 1) {
            if (!to.write(tail, 1)) return -1;
            ++written;
        }
    }
    // The mark is written even for an empty message and is not counted in the return value.
    if (!to.write(&kV2MessageEnd, 1)) return -1;
    return written;
}

}  // namespace

char* v2_new_index_path(char* out, size_t size, const char* master_path) {
    return v2_sibling_path(out, size, master_path, ".ZI$");
}
char* v2_new_master_path(char* out, size_t size, const char* master_path) {
    return v2_sibling_path(out, size, master_path, ".ZM$");
}
char* v2_commit_marker_path(char* out, size_t size, const char* master_path) {
    return v2_sibling_path(out, size, master_path, ".ZC$");
}

// Returns 0 only when a replacement fails; having nothing to finish counts as success. It can be
// called again after an interruption: if the index was already replaced, its new file is gone and
// only the master is still moved.
int v2_finish_compaction(const char* master_path, unsigned long* error) {
    char master[MAX_PATH], index[MAX_PATH], new_master[MAX_PATH], new_index[MAX_PATH], marker[MAX_PATH];
    if (v2_has_extension(master_path))
        lstrcpynA(master, master_path, sizeof master);
    else if (!v2_sibling_path(master, sizeof master, master_path, ".ZFM"))
        return 1;
    if (!v2_sibling_path(index, sizeof index, master, ".ZFI") || !v2_new_master_path(new_master, sizeof new_master, master) ||
        !v2_new_index_path(new_index, sizeof new_index, master) || !v2_commit_marker_path(marker, sizeof marker, master))
        return 1;
    if (!exists(marker)) {
        // Not committed: the old files are whole, the new ones incomplete.
        if (exists(new_index)) DeleteFileA(new_index);
        if (exists(new_master)) DeleteFileA(new_master);
        return 1;
    }
    if (exists(new_index) && !v2_replace_file(new_index, index, error)) return 0;
    if (exists(new_master) && !v2_replace_file(new_master, master, error)) return 0;
    // Goes last: were it gone while the new master still waited, the next call would delete that
    // master and leave the new index beside the old master.
    DeleteFileA(marker);
    return 1;
}

// Changes nothing on disk. Each file is chosen on its own, so after an interruption between the
// two replacements the result is the new master's temporary name with the ordinary index name. On
// false the output buffers are left untouched.
bool v2_pending_compaction(const char* master_path, char* master_out, char* index_out, size_t size) {
    char master[MAX_PATH], index[MAX_PATH], new_master[MAX_PATH], new_index[MAX_PATH], marker[MAX_PATH];
    if (v2_has_extension(master_path))
        lstrcpynA(master, master_path, sizeof master);
    else if (!v2_sibling_path(master, sizeof master, master_path, ".ZFM"))
        return false;
    if (!v2_sibling_path(index, sizeof index, master, ".ZFI") || !v2_new_master_path(new_master, sizeof new_master, master) ||
        !v2_new_index_path(new_index, sizeof new_index, master) || !v2_commit_marker_path(marker, sizeof marker, master) ||
        !exists(marker))
        return false;
    lstrcpynA(master_out, exists(new_master) ? new_master : master, static_cast<int>(size));
    lstrcpynA(index_out, exists(new_index) ? new_index : index, static_cast<int>(size));
    return true;
}

// Returns 1 both when the folder was compacted and when there was nothing to do; report->step
// tells the two apart.
int v2_compact_folder(const char* master_path, bool forced, bool run_check, v2_compaction_report* report) {
    v2_compaction_report ignored;
    if (!report) report = &ignored;
    *report = v2_compaction_report{};
    compaction_run run;
    if (v2_has_extension(master_path)) {
        lstrcpynA(run.master, master_path, sizeof run.master);
    } else if (!v2_sibling_path(run.master, sizeof run.master, master_path, ".ZFM")) {
        report->step = V2C_NO_HEADER;
        return 0;
    }
    if (!v2_sibling_path(run.index, sizeof run.index, run.master, ".ZFI") ||
        !v2_new_index_path(run.new_index, sizeof run.new_index, run.master) ||
        !v2_new_master_path(run.new_master, sizeof run.new_master, run.master) ||
        !v2_commit_marker_path(run.marker, sizeof run.marker, run.master)) {
        report->step = V2C_NO_HEADER;
        return 0;
    }
    lstrcpynA(report->index_temp, run.new_index, sizeof report->index_temp);
    lstrcpynA(report->master_temp, run.new_master, sizeof report->master_temp);

    // Must come before the temporary files are cleared below, because after a commit they belong
    // to the folder and may be its only valid copy.
    if (!v2_finish_compaction(run.master, &report->system_error)) {
        report->step = V2C_REPLACE_FAILED;
        return 0;
    }
    folder_header header;
    if (!read_header(run.master, &header)) {
        report->step = V2C_NO_HEADER;
        return 0;
    }
    if (!forced && header.deleted_bytes <= kV2CompactionThreshold) {
        report->step = V2C_NOTHING_TO_DO;
        return 1;
    }
    // The check opens and closes both files itself, so it has to be over before they are opened
    // exclusively.
    if (run_check) {
        int code = v2_check_folder(run.master, nullptr, nullptr, nullptr);
        if (code != V2_CHECK_OK) {
            report->step = V2C_CHECK_FAILED;
            report->check_code = code;
            return 0;
        }
    }

    run.old_index = v2_open_exclusive_read(run.index);
    if (run.old_index == INVALID_HANDLE_VALUE) return run.abandon(report, V2C_OPEN_INDEX, GetLastError());
    run.old_master = v2_open_exclusive_read(run.master);
    if (run.old_master == INVALID_HANDLE_VALUE) return run.abandon(report, V2C_OPEN_MASTER, GetLastError());
    v2_reader master_in(run.old_master, kMasterWindow);
    v2_reader index_in(run.old_index, kIndexWindow);
    // Read again now that the file is held exclusively, as it may have changed since the first
    // look; this copy goes into the new master.
    if (master_in.read_at(0, &header, sizeof header) != static_cast<long>(sizeof header))
        return run.abandon(report, V2C_IO_ERROR, GetLastError());

    if (exists(run.new_index) && !DeleteFileA(run.new_index))
        return run.abandon(report, V2C_STALE_INDEX_TEMP, GetLastError());
    if (exists(run.new_master) && !DeleteFileA(run.new_master))
        return run.abandon(report, V2C_STALE_MASTER_TEMP, GetLastError());
    run.out_index = v2_create_new(run.new_index);
    if (run.out_index == INVALID_HANDLE_VALUE) return run.abandon(report, V2C_CREATE_INDEX_TEMP, GetLastError());
    run.created_index = true;
    run.out_master = v2_create_new(run.new_master);
    if (run.out_master == INVALID_HANDLE_VALUE) return run.abandon(report, V2C_CREATE_MASTER_TEMP, GetLastError());
    run.created_master = true;

    v2_writer master_out(run.out_master, kMasterWindow);
    v2_writer index_out(run.out_index, kIndexWindow);
    header.deleted_messages = 0;
    header.deleted_bytes = 0;
    if (!master_out.write(&header, sizeof header) || !master_out.flush())
        return run.abandon(report, V2C_WRITE_HEADER, master_out.error());

    for (;;) {
        IMESSAGE record;
        long got = index_in.read_next(&record, sizeof record);
        if (got < 0) return run.abandon(report, V2C_IO_ERROR, GetLastError());
        if (got < static_cast<long>(sizeof record)) break;
        if (record.flags & MSG_DELETED) {
            ++report->dropped;
            continue;
        }
        // Records are moved and renumbered together. If messages of 100, 200 and 300 bytes start
        // at H, H+101 and H+302 and the second is deleted, the third becomes record 1 at offset
        // H+101.
        uint64_t new_offset = master_out.position();
        int64_t written = copy_message(master_in, master_out, record.offset, record.length);
        // Offsets in the index have 32 bits, so the new master may not grow past 4,294,967,295
        // bytes.
        if (written < 0 || master_out.position() > 0xFFFFFFFFull)
            return run.abandon(report, V2C_IO_ERROR, master_out.error());
        record.offset = static_cast<uint32_t>(new_offset);
        record.record_number = static_cast<uint16_t>(report->kept);
        record.length = static_cast<uint32_t>(written);
        if (!index_out.write(&record, sizeof record)) return run.abandon(report, V2C_IO_ERROR, index_out.error());
        ++report->kept;
    }
    if (!master_out.flush()) return run.abandon(report, V2C_IO_ERROR, master_out.error());
    if (!index_out.flush()) return run.abandon(report, V2C_IO_ERROR, index_out.error());
    run.close_all();

    // The commit point: from here on the new files are the folder.
    HANDLE marker = CreateFileA(run.marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return run.abandon(report, V2C_IO_ERROR, GetLastError());
    CloseHandle(marker);
    unsigned long error = 0;
    // On failure the marker is removed before abandon deletes the new files; with it still
    // present, a half-finished cleanup would look like a half-finished replacement.
    if (!v2_replace_file(run.new_index, run.index, &error)) {
        // Nothing replaced yet, so the commit can still be taken back.
        DeleteFileA(run.marker);
        return run.abandon(report, V2C_IO_ERROR, error);
    }
    // The old index is gone by now, so there is no way back. On failure the marker and the new
    // master stay for v2_finish_compaction to complete on a later call.
    if (!v2_replace_file(run.new_master, run.master, &error)) {
        report->step = V2C_REPLACE_FAILED;
        report->system_error = error;
        return 0;
    }
    DeleteFileA(run.marker);
    report->step = V2C_DONE;
    return 1;
}

// Runs with the check on and without a report, so a path that cannot be built, a failed check and
// a failed copy all give the caller the same 0. The folder record itself is not updated.
int fpv2_compact_folder(const char* directory, folder_record* folder, int forced) {
    if (!folder) return 0;
    char name[sizeof folder->file_name + 1];
    memcpy(name, folder->file_name, sizeof folder->file_name);
    name[sizeof folder->file_name] = '\0';
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, directory, name)) return 0;
    return v2_compact_folder(path, forced != 0, true, nullptr);
}
