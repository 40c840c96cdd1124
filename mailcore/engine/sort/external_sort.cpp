#include "mailcore/engine/sort/external_sort.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/descriptor_io.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"

namespace {

constexpr alloc_id kWorkBufferAlloc = 11700;
constexpr alloc_id kRunAlloc = 11701;
constexpr alloc_id kRunRecordAlloc = 11702;
constexpr uint32_t kPreferredBuffer = 65520;
constexpr uint32_t kSmallestBuffer = 8192;
constexpr source_id kSortMessageSource = 11700;

struct sort_run {
    char path[MAX_PATH];
    FILE* stream;        // null while the run is closed between records
    bool reopen;         // the process ran out of files: open for every record
    bool used_up;        // every record has gone to the output
    uint32_t delivered;  // records taken from the run so far
    uint32_t count;
    unsigned char* record;  // current record
};

struct work_buffer {
    unsigned char* data = nullptr;
    uint32_t size = 0;
    ~work_buffer() { tracked_free(data); }
};

bool allocate_work_buffer(work_buffer* buffer) {
    for (uint32_t size = kPreferredBuffer;; size /= 2) {
        buffer->data = static_cast<unsigned char*>(tracked_malloc(static_cast<int>(size), kWorkBufferAlloc));
        if (buffer->data) {
            buffer->size = size;
            return true;
        }
        if (size / 2 <= kSmallestBuffer) return false;
    }
}

void run_directory(char* out, size_t size, const char* temp_directory) {
    const char* directory = temp_directory;
    if (!directory || !*directory) directory = getenv("TMP");
    if (!directory || !*directory) directory = getenv("TEMP");
    snprintf(out, size, "%s", directory ? directory : "");
}

// A new run file that did not exist before; null when none can be created.
FILE* create_run_file(const char* directory, char* path, size_t size) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        char name[32];
        make_random_hex_name(name, sizeof name);
        strcat(name, ".$$$");
        if (!join_path(path, size, directory, name)) return nullptr;
        // Exclusive create: fails when the name exists, so two sorts never share a run.
        int descriptor = counted_sopen(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYNO,
                                       _S_IREAD | _S_IWRITE);
        if (descriptor != -1) {
            if (FILE* stream = counted_fdopen(descriptor, "wb")) return stream;
            counted_close(descriptor);
            DeleteFileA(path);
            return nullptr;
        }
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return nullptr;
    }
    return nullptr;
}

sort_run* run_of(list_header* runs, list_node* node) { return static_cast<sort_run*>(dlist_element(runs, node)); }

void discard_runs(list_header* runs) {
    for (list_node* node = runs->first; node; node = node->next) {
        sort_run* run = run_of(runs, node);
        if (run->stream) counted_fclose(run->stream);
        DeleteFileA(run->path);
        tracked_free(run->record);
    }
    dlist_clear(runs);
}

// Reads the run's next record into its buffer: 1 read, 0 used up, -1 error.
int advance_run(sort_run* run, uint32_t record_size) {
    if (run->delivered >= run->count) return 0;
    if (run->reopen) {
        run->stream = counted_fopen(run->path, "rb");
        if (!run->stream) return -1;
        if (fseek(run->stream, static_cast<long>(run->delivered) * static_cast<long>(record_size), SEEK_SET) != 0) {
            return -1;
        }
    }
    size_t got = fread(run->record, record_size, 1, run->stream);
    if (run->reopen) {
        counted_fclose(run->stream);
        run->stream = nullptr;
    }
    if (got != 1) return -1;
    ++run->delivered;
    return 1;
}

bool write_runs(int descriptor, uint32_t record_size, uint32_t record_count, uint32_t capacity,
                work_buffer* buffer, record_compare compare, const char* directory, list_header* runs) {
    for (uint32_t left = record_count; left > 0;) {
        uint32_t take = left < capacity ? left : capacity;
        if (!read_fully(descriptor, buffer->data, take * record_size)) return false;
        qsort(buffer->data, take, record_size, compare);
        sort_run run = {};
        run.count = take;
        FILE* stream = create_run_file(directory, run.path, sizeof run.path);
        if (!stream) return false;
        bool written = fwrite(buffer->data, record_size, take, stream) == take;
        written = counted_fclose(stream) == 0 && written;
        if (!dlist_append(runs, &run, kRunAlloc)) {
            DeleteFileA(run.path);
            return false;
        }
        if (!written) return false;
        left -= take;
    }
    return true;
}

bool open_runs(list_header* runs, uint32_t record_size) {
    bool out_of_files = false;
    for (list_node* node = runs->first; node; node = node->next) {
        sort_run* run = run_of(runs, node);
        run->record = static_cast<unsigned char*>(tracked_malloc(static_cast<int>(record_size), kRunRecordAlloc));
        if (!run->record) return false;
        if (!out_of_files) {
            run->stream = counted_fopen(run->path, "rb");
            if (!run->stream) {
                // Give the previous run's file back and read this run and every
                // further one by reopening it for each record.
                out_of_files = true;
                if (node->prev) {
                    sort_run* previous = run_of(runs, node->prev);
                    counted_fclose(previous->stream);
                    previous->stream = nullptr;
                    previous->reopen = true;
                }
            }
        }
        run->reopen = out_of_files;
        if (advance_run(run, record_size) != 1) return false;
    }
    return true;
}

// Merges the runs into the output file. Used-up runs are closed but their
// files stay until the caller knows the result, so that nothing depends on
// the target until every record has been written elsewhere.
bool merge_runs(FILE* output_stream, uint32_t record_size, work_buffer* output, record_compare compare,
                list_header* runs) {
    // The work buffer is free during the merge: it collects output records.
    uint32_t pending = 0;
    uint32_t room = output->size / record_size * record_size;
    int live = runs->count;
    while (live > 0) {
        sort_run* smallest = nullptr;
        for (list_node* node = runs->first; node; node = node->next) {
            sort_run* run = run_of(runs, node);
            if (run->used_up) continue;
            // Strictly smaller only: on ties the earlier run's record goes first.
            if (!smallest || compare(run->record, smallest->record) < 0) smallest = run;
        }
        memcpy(output->data + pending, smallest->record, record_size);
        pending += record_size;
        if (pending == room) {
            if (fwrite(output->data, 1, pending, output_stream) != pending) return false;
            pending = 0;
        }
        int next = advance_run(smallest, record_size);
        if (next < 0) return false;
        if (next == 0) {
            if (smallest->stream) counted_fclose(smallest->stream);
            smallest->stream = nullptr;
            smallest->used_up = true;
            --live;
        }
    }
    return fwrite(output->data, 1, pending, output_stream) == pending;
}

// Copies the merged records over the region of the target.
bool copy_back(const char* merged_path, int descriptor, long start_offset, work_buffer* buffer) {
    FILE* merged = counted_fopen(merged_path, "rb");
    if (!merged) return false;
    bool copied = _lseek(descriptor, start_offset, SEEK_SET) == start_offset;
    while (copied) {
        size_t got = fread(buffer->data, 1, buffer->size, merged);
        if (got == 0) {
            copied = !ferror(merged);
            break;
        }
        copied = write_fully(descriptor, buffer->data, static_cast<unsigned>(got));
    }
    counted_fclose(merged);
    return copied;
}

}  // namespace

uint32_t external_sort_buffer_size() { return kPreferredBuffer; }

int external_sort(int descriptor, long start_offset, uint32_t record_size, uint32_t record_count,
                  record_compare compare, const char* temp_directory) {
    if (record_size == 0 || !compare) return 0;
    work_buffer buffer;
    if (!allocate_work_buffer(&buffer)) return 0;
    // Runs hold the records that fit, less one. A record larger than half
    // the buffer leaves none, and would otherwise never make progress.
    uint32_t capacity = buffer.size / record_size;
    if (capacity < 2) return 0;
    capacity -= 1;

    if (_lseek(descriptor, start_offset, SEEK_SET) != start_offset) return 0;
    if (record_count == 0) {
        long end = _lseek(descriptor, 0, SEEK_END);
        if (end < start_offset || _lseek(descriptor, start_offset, SEEK_SET) != start_offset) return 0;
        record_count = static_cast<uint32_t>((end - start_offset) / static_cast<long>(record_size));
    }
    if (record_count < capacity) {
        if (!read_fully(descriptor, buffer.data, record_count * record_size)) return 0;
        qsort(buffer.data, record_count, record_size, compare);
        if (_lseek(descriptor, start_offset, SEEK_SET) != start_offset) return 0;
        return write_fully(descriptor, buffer.data, record_count * record_size) ? 1 : 0;
    }

    char directory[MAX_PATH];
    run_directory(directory, sizeof directory, temp_directory);
    list_header runs;
    dlist_init(&runs, sizeof(sort_run), LIST_COPY_BLOCK, 0);
    // The runs are merged into a file of their own; the target is touched
    // only once that file holds every record, so a run that cannot be read
    // back leaves the region as it was.
    char merged_path[MAX_PATH];
    FILE* merged = nullptr;
    bool sorted = write_runs(descriptor, record_size, record_count, capacity, &buffer, compare, directory, &runs) &&
                  (merged = create_run_file(directory, merged_path, sizeof merged_path)) != nullptr &&
                  open_runs(&runs, record_size) && merge_runs(merged, record_size, &buffer, compare, &runs);
    discard_runs(&runs);
    if (!merged) return 0;
    if (counted_fclose(merged) != 0 || !sorted) {
        DeleteFileA(merged_path);
        return 0;
    }
    if (!copy_back(merged_path, descriptor, start_offset, &buffer)) {
        // The region may be partly overwritten now: the merged file is the
        // only complete copy of its records, so it stays.
        write_system_message_fmt(kSortMessageSource, MSG_URGENT,
                                 "Sort: writing the sorted records back failed; they are kept in %s", merged_path);
        return 0;
    }
    DeleteFileA(merged_path);
    return 1;
}
