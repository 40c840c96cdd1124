/*
 * Builds a mailbox's index from the mailbox text and converts summaries between their in-memory
 * and stored forms. A rebuild collects the separator lines in one pass, scans the headers after
 * each, writes one record per listed message, then the index header, and last cuts the file to
 * length. The header follows the records, so a failed record write leaves the old mailbox size in
 * place and the index still counts as out of date.
 */
#include "mailcore/store/formats/unix_mailbox/unix_mailbox_index.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/messages/msgfile.h"

namespace {

constexpr size_t kScanBlock = 65536;

// Byte offsets in the mailbox. During the scan a header of 0 means not yet known, which no real
// one can be, as a separator line comes before it. A line "From a" at offset 0 with its line feed
// at 6 gives start 0 and header 7.
struct separator {
    uint32_t start;   // of the "From " line
    uint32_t header;  // of the line after it (the file's end when none)
};

// Every "From " at the start of a line, in one pass.
bool find_separators(const char* path, uint32_t size, std::vector<separator>& out) {
    FILE* stream = counted_fopen(path, "rb");
    if (!stream) return false;
    std::vector<char> block(kScanBlock);
    const char kFrom[] = "From ";
    // How much of "From " the current line has begun with; -1 once the line
    // has shown anything else.
    int matched = 0;
    uint32_t line_start = 0, position = 0;
    for (;;) {
        size_t got = fread(block.data(), 1, block.size(), stream);
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i, ++position) {
            char c = block[i];
            if (c == '\n') {
                if (!out.empty() && out.back().header == 0) out.back().header = position + 1;
                matched = 0;
                line_start = position + 1;
                continue;
            }
            // One wrong character rules out the rest of the line, so "From " in the middle of a
            // line or after ">" is no separator.
            if (matched < 0) continue;
            if (c == kFrom[matched]) {
                if (++matched == 5) {
                    out.push_back(separator{line_start, 0});
                    matched = -1;
                }
            } else {
                matched = -1;
            }
        }
    }
    bool ok = !ferror(stream);
    counted_fclose(stream);
    if (!out.empty() && out.back().header == 0) out.back().header = size;
    return ok;
}

}  // namespace

// The first 176 bytes are copied as they are. The folder pointer stays zero, since an address
// means nothing in a file; mbx_load_summary puts the caller's folder back.
void mbx_store_summary(const message_summary* summary, mbx_stored_summary* out) {
    *out = mbx_stored_summary{};
    memcpy(out->head, summary, sizeof out->head);
    out->record_number = static_cast<uint32_t>(summary->record_number);
    out->offset = summary->master_offset;
}

void mbx_load_summary(const mbx_stored_summary* stored, folder_record* folder, message_summary* out) {
    *out = message_summary{};
    memcpy(out, stored->head, sizeof stored->head);
    out->folder = folder;
    out->record_number = stored->record_number;
    out->master_offset = stored->offset;
}

bool mbx_read_header(FILE* index, mbx_index_header* header) {
    return fseek(index, 0, SEEK_SET) == 0 && fread(header, sizeof *header, 1, index) == 1;
}

bool mbx_write_header(FILE* index, const mbx_index_header* header) {
    return fseek(index, 0, SEEK_SET) == 0 && fwrite(header, sizeof *header, 1, index) == 1 && fflush(index) == 0;
}

long long mbx_file_size(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int mbx_rebuild_index(const char* mailbox_path, const char* index_path, folder_record* folder) {
    long long size = mbx_file_size(mailbox_path);
    if (size < 0 || size > 0xFFFFFFFFll) return 0;  // offsets are 32-bit
    std::vector<separator> separators;
    if (!find_separators(mailbox_path, static_cast<uint32_t>(size), separators)) return 0;
    // Opened for update and not created, because the name, id and deletion totals in its header
    // are to be kept.
    FILE* index = counted_fopen(index_path, "r+b");
    if (!index) return 0;
    mbx_index_header header{};
    if (!mbx_read_header(index, &header)) header = mbx_index_header{};

    msgfile_handle handle = msgfile_open(mailbox_path, 0);
    if (!handle) {
        counted_fclose(index);
        return 0;
    }
    // The seek is also needed because C asks for a reposition between reading and writing one
    // stream.
    bool ok = fseek(index, kMbxHeaderSize, SEEK_SET) == 0;
    uint32_t count = 0, unread = 0;
    message_summary previous{};
    bool have_previous = false;
    char first[256];
    // A message's size is known only when the next listed one is found, so records are written one
    // behind. With separators at 0 and 500 the first size is 500, its separator line included.
    auto write_previous = [&](uint32_t end) {
        previous.size = end - previous.master_offset;
        mbx_stored_summary stored;
        mbx_store_summary(&previous, &stored);
        if (fwrite(&stored, sizeof stored, 1, index) != 1) ok = false;
    };
    for (size_t i = 0; ok && i < separators.size(); ++i) {
        uint32_t at = separators[i].start;
        int32_t header_start = static_cast<int32_t>(separators[i].header);
        if (msgfile_seek(handle, header_start) == 0) break;
        // A message in the legacy format is not listed; its bytes stay with
        // the message before it.
        if (msgfile_read_line(first, sizeof first, handle) && is_legacy_message_line(first)) continue;
        msgfile_seek(handle, header_start);
        message_summary summary{};
        scan_message_summary(handle, &summary);
        if (!(summary.flags & MSG_READ)) ++unread;
        summary.master_offset = at;
        summary.record_number = count;
        // A message whose scan gives no id gets a random one, cut to eight characters before
        // ".CNM".
        if (!summary.id[0]) {
            char hex[16];
            make_random_hex_name(hex, sizeof hex);
            hex[8] = '\0';
            snprintf(summary.id, sizeof summary.id, "%s.CNM", hex);
        }
        memset(summary.file_name, 0, sizeof summary.file_name);
        memcpy(summary.file_name, summary.id, sizeof summary.id);
        if (have_previous) write_previous(at);
        previous = summary;
        have_previous = true;
        ++count;
    }
    // The last message has no successor and runs to the end of the mailbox.
    if (ok && have_previous) write_previous(static_cast<uint32_t>(size));
    msgfile_close(handle);

    header.unread = static_cast<uint16_t>(unread);
    header.mailbox_size = static_cast<uint32_t>(size);
    if (ok) ok = mbx_write_header(index, &header);
    // A shorter list must not leave old records behind, as readers go on to the end of the file.
    // Three messages give 128 + 3 * 192 = 704 bytes. The flush comes first because the cut works
    // on the descriptor, beneath the stream's buffer.
    if (ok) {
        fflush(index);
        ok = _chsize_s(_fileno(index), kMbxHeaderSize + static_cast<long long>(kMbxRecordSize) * count) == 0;
    }
    if (counted_fclose(index) != 0) ok = false;
    if (ok && folder) {
        folder->messages = static_cast<int32_t>(count);
        folder->unread = static_cast<int32_t>(unread);
    }
    return ok ? 1 : 0;
}
