// The message of a job (.QDF) and the read positions in both of its files.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/descriptor_io.h"

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_names.h"
#include "mailcore/engine/queue/queue_stream.h"

namespace {

// A stream that is already open is used as it is, with its current position; mode matters only
// when the file is really opened.
bool open_data(job_record* job, queue_open_mode mode) {
    if (job->data) return true;
    if (!job->data_name[0]) return false;
    char path[QUEUE_PATH_SIZE];
    job->data = qs_open(job_data_path(job, path), mode, ALLOC_JOB_STREAM);
    return job->data != nullptr;
}

}  // namespace

int append_job_data(job_record* job, const char* data, int length) {
    if (!job || !data || length < 0 || (job->status & JOB_DELETED)) return 0;
    if (!open_data(job, QS_UPDATE_OR_CREATE)) return 0;
    // Always at the end: a caller that rewound the message to read it must
    // not overwrite its start by appending.
    if (!qs_seek_end(job->data) || !qs_write(job->data, data, length)) return 0;
    // Counted only after a successful write, so the size covers just the text that was fully
    // added.
    job->message_size += static_cast<uint32_t>(length);
    return 1;
}

int append_job_data_line(job_record* job, const char* text) {
    return text ? append_job_data(job, text, static_cast<int>(std::strlen(text))) : 0;
}

// Returns the number of characters appended, or -1 on failure, where append_job_data itself
// returns 0.
int job_data_printf(job_record* job, const char* format, ...) {
    if (!format) return -1;
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return -1;
    // vsnprintf returns the length the whole text would have had. Longer text is cut to what the
    // buffer holds, one less than its size because of the terminator.
    if (length >= static_cast<int>(sizeof text)) length = static_cast<int>(sizeof text) - 1;
    return append_job_data(job, text, length) ? length : -1;
}

// Gives -1 both at the end of the message and on an error. Reading goes on from the stream's
// position, which is the end of the file after append_job_data, so rewind_job or seek_job_file
// must come first in that case.
int read_job_data_piece(job_record* job, char* buffer, int size) {
    if (!job || !buffer || size < 2 || (job->status & JOB_DELETED)) return -1;
    if (!job->data) {
        if (!open_data(job, QS_UPDATE)) return -1;
        job->bytes_read = 0;
    }
    int n = qs_read_line(job->data, buffer, size, false);
    if (n < 0) return -1;
    job->bytes_read += static_cast<uint32_t>(n);
    return n;
}

char* read_job_data_line(job_record* job, char* buffer, int size) {
    return read_job_data_piece(job, buffer, size) < 0 ? nullptr : buffer;
}

// For the control file this is the start of the current recipient block, not the stream position,
// so the value can be handed to seek_job_file to load that recipient again. Any value of which
// other than 2 means the control file.
int32_t get_job_file_position(job_record* job, int which) {
    if (!job) return -1;
    if (which == 2) return job->data ? static_cast<int32_t>(qs_tell(job->data)) : -1;
    return job->control ? job->block_pos : -1;
}

int seek_job_file(job_record* job, int32_t position, int which) {
    if (!job || position < 0) return 0;
    if (which == 2) {
        if (!job->data || !qs_seek(job->data, position)) return 0;
        job->bytes_read = 0;
        return 1;
    }
    if (!job->control || !qs_seek(job->control, position)) return 0;
    // Moving in the control file also loads the recipient block found there, so the record and the
    // position agree.
    return read_recipient_block(job);
}

// flags is a bit mask: 1 for the control file, 2 for the data file, 3 for both. Unlike
// seek_job_file, this does not load a recipient block. A stream that is not open is left closed.
void rewind_job(job_record* job, int flags) {
    if (!job) return;
    if ((flags & 1) && job->control) qs_seek(job->control, 0);
    if ((flags & 2) && job->data) {
        qs_seek(job->data, 0);
        job->bytes_read = 0;
    }
}

// The job's own stream is closed first, so the caller can work on the file by its path; the next
// read opens it again from the start. A path longer than size - 1 characters is cut.
int get_job_data_file_path(job_record* job, char* path_out, int size) {
    if (!job || !path_out || size <= 0 || !job->data_name[0]) return 0;
    close_data_stream(job);
    char path[QUEUE_PATH_SIZE];
    lstrcpynA(path_out, job_data_path(job, path), size);
    return 1;
}

int release_job_data_file(job_record*) { return 1; }

int copy_job_data_file(job_record* job, const char* source_path) {
    if (!job || !source_path || !job->data_name[0] || (job->status & JOB_DELETED)) return 0;
    close_data_stream(job);
    char data_path[QUEUE_PATH_SIZE], temp_name[JOB_NAME_SIZE], temp_path[QUEUE_PATH_SIZE];
    job_data_path(job, data_path);
    // The copy goes to a .QDT file that then replaces the message in one move. If the copying
    // fails halfway, the old message is still whole.
    replace_extension(temp_name, job->data_name, ".QDT");
    queue_file_path(temp_path, temp_name);
    if (!CopyFileA(source_path, temp_path, FALSE)) return 0;
    // CopyFileA carries over the attributes of the source, so a read-only source would otherwise
    // leave a read-only message.
    SetFileAttributesA(temp_path, FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExA(temp_path, data_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp_path);
        return 0;
    }
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (GetFileAttributesExA(data_path, GetFileExInfoStandard, &info)) {
        job->message_size = info.nFileSizeLow;
    }
    return 1;
}

int copy_job_data_file_to(job_record* job, const char* destination_path) {
    if (!job || !destination_path || !job->data_name[0]) return 0;
    close_data_stream(job);
    char data_path[QUEUE_PATH_SIZE];
    job_data_path(job, data_path);
    // The same file on both sides would be truncated by the copy.
    char full_source[MAX_PATH], full_destination[MAX_PATH];
    // Comparing full paths without regard to case also catches a relative or differently written
    // name of the same file.
    if (GetFullPathNameA(data_path, MAX_PATH, full_source, nullptr) &&
        GetFullPathNameA(destination_path, MAX_PATH, full_destination, nullptr) &&
        lstrcmpiA(full_source, full_destination) == 0) {
        return 0;
    }
    return CopyFileA(data_path, destination_path, FALSE) ? 1 : 0;
}
