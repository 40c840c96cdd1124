// The folder the version-2 benchmarks work on: messages of 1-9 KB (5 KB on
// average, so 200,000 make about 1 GB), every tenth marked deleted, written
// with the folder's own block writer. Both files are replaced.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "mailcore/store/formats/version2/version2_file_io.h"
#include "mailcore/store/formats/version2/version2_layout.h"

// Builds the folder in one pass: a header without totals goes first to hold its place, then each
// message is streamed to the master while its record goes to the index, and the header is written
// again at offset 0 once the deleted totals are known. Sizes come from a generator with a fixed
// seed, so equal message counts give equal sizes. False means that a file could not be opened or
// flushed.
inline bool v2_write_bench_folder(const std::string& master_path, const std::string& index_path, int messages, uint64_t* bytes,
                  uint32_t* deleted_bytes) {
    HANDLE master = v2_create_new(master_path.c_str());
    HANDLE index = v2_create_new(index_path.c_str());
    if (master == INVALID_HANDLE_VALUE || index == INVALID_HANDLE_VALUE) return false;
    v2_writer master_out(master, 1 << 20), index_out(index, 1 << 20);
    folder_header header{};
    lstrcpynA(header.name, "Benchmark", sizeof header.name);
    master_out.write(&header, sizeof header);
    std::string filler;
    // Has to outlast the largest slice taken below: a start of at most 511 plus a body of at most
    // 9,215 bytes reaches 9,726, inside the 10,000 reached here.
    for (int i = 0; filler.size() < 10000; ++i) filler += "The quick brown fox jumps over the lazy dog " + std::to_string(i) + ".\r\n";
    uint32_t state = 12345;
    *deleted_bytes = 0;
    for (int i = 0; i < messages; ++i) {
        state = state * 1103515245u + 12345u;
        size_t body = 1024 + (state >> 8) % 8192;
        char head[256];
        int head_length = snprintf(head, sizeof head,
                                   "From: Sender %d <s%d@example.org>\r\nSubject: Benchmark message %d\r\n"
                                   "Date: Mon, 3 Feb 2025 10:11:00 +0100\r\n\r\n",
                                   i, i, i);
        IMESSAGE record{};
        // Taken before the header lines are written, so it points at the message's first byte; the
        // Ctrl+Z written after the body is not part of the length.
        record.offset = static_cast<uint32_t>(master_out.position());
        record.record_number = static_cast<uint16_t>(i);
        snprintf(record.id, sizeof record.id, "W%07d.CNF", i);
        record.length = static_cast<uint32_t>(head_length + body);
        if (i % 10 == 9) {
            record.flags = MSG_DELETED;
            *deleted_bytes += record.length;
        }
        master_out.write(head, static_cast<size_t>(head_length));
        master_out.write(filler.data() + (i % 512), body);
        master_out.write(&kV2MessageEnd, 1);
        index_out.write(&record, sizeof record);
    }
    header.deleted_messages = static_cast<uint16_t>(messages / 10);
    header.deleted_bytes = *deleted_bytes;
    master_out.write_at(0, &header, sizeof header);
    bool ok = master_out.flush() && index_out.flush();
    *bytes = master_out.position();
    CloseHandle(master);
    CloseHandle(index);
    return ok;
}
