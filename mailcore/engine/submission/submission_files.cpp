#include "mailcore/engine/submission/submission_files.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_names.h"
#include "mailcore/engine/scan/long_name_match.h"
#include "mailcore/engine/queue/queue_stream.h"
#include "mailcore/engine/core/core_output.h"

namespace {

constexpr alloc_id ALLOC_SUBMISSION_LINE = 9210;
constexpr alloc_id ALLOC_SUBMISSION_SEEN = 9211;
constexpr int SUBMISSION_MESSAGE_SOURCE = 9200;
constexpr size_t kDataBlock = 65536;

// A submission file read line by line by length: a NUL byte is a byte like
// any other, and a line never takes more than SUBMISSION_LINE_SIZE bytes of
// memory (a longer one comes in pieces).
struct submission_reader {
    queue_stream* stream;
    char* buffer;  // SUBMISSION_LINE_SIZE + 1 bytes
    int raw = 0;            // bytes of the piece as read
    int length = 0;         // of the piece, line end removed
    bool whole = true;      // the piece is a whole line (its end came with it, or the file ended)
    bool continues = false; // the piece continues the line of the previous one

    // false at the end of the file.
    bool next() {
        continues = !whole;
        int n = qs_read_line(stream, buffer, SUBMISSION_LINE_SIZE + 1, false);
        if (n < 0) return false;
        whole = (n > 0 && buffer[n - 1] == '\n') || n < SUBMISSION_LINE_SIZE;
        raw = length = n;
        if (whole)
            while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) --length;
        return true;
    }
    bool empty_line() const { return !continues && whole && length == 0; }
    bool has_nul() const { return std::memchr(buffer, '\0', static_cast<size_t>(length)) != nullptr; }
    // The piece without its line end (the buffer keeps the bytes as read).
    std::string text() const { return std::string(buffer, static_cast<size_t>(length)); }
};

const char* skip_blanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// The envelope sender: after "$$" on the first line, else from the first
// "FROM:" line after the recipient block. Leaves the file positioned anywhere.
bool find_sender(submission_reader* in, const char* first_line, char* sender, int size) {
    std::snprintf(sender, size, "%s", skip_blanks(first_line + 2));
    if (sender[0]) return true;
    bool in_block = true;
    while (in->next()) {
        if (in->continues) continue;
        if (in_block) {
            if (in->empty_line()) in_block = false;
            continue;
        }
        std::string line = in->text();
        if (strncasecmp(line.c_str(), "FROM:", 5) == 0) {
            std::snprintf(sender, size, "%s", skip_blanks(line.c_str() + 5));
            return sender[0] != '\0';
        }
    }
    return false;
}

// The recipient without its "T ", "C " or "B " prefix.
const char* recipient_of(const char* line) {
    if ((line[0] == 'T' || line[0] == 'C' || line[0] == 'B') && line[1] == ' ') return line + 2;
    return line;
}

bool has_submission_extension(const char* name) { return long_name_matches("*.101", name); }

void job_stem(char* out, const job_record* job) {
    std::snprintf(out, 16, "%.8s", job->control_name);
}

// Drops a job that was never closed; its files go with it.
void discard_job(job_record* job) { requeue_job(job, 1); }

void free_seen(list_header* list) { dlist_clear(list); }

job_record* read_submission(const char* path, char* refusal, int refusal_size) {
    refusal[0] = '\0';
    // Opened for update so that a file its writer still holds is left alone.
    queue_stream* stream = qs_open(path, QS_UPDATE, ALLOC_SUBMISSION_LINE);
    if (!stream) return nullptr;
    char* line = static_cast<char*>(tracked_malloc(SUBMISSION_LINE_SIZE + 1, ALLOC_SUBMISSION_LINE));
    if (!line) {
        qs_close(stream);
        return nullptr;
    }
    submission_reader in{stream, line};
    char first[SUBMISSION_LINE_SIZE + 1];
    char sender[512];
    job_record* job = nullptr;
    bool is_submission = in.next() && in.length >= 2 && line[0] == '$' && line[1] == '$';
    if (is_submission) {
        std::memcpy(first, line, static_cast<size_t>(in.length));
        first[in.length] = '\0';
    }
    if (is_submission && find_sender(&in, first, sender, sizeof sender)) {
        job = create_job(QUEUE_CORE, sender, nullptr, JF_LOCAL);
    }
    if (job) {
        qs_seek(stream, 0);
        in.whole = true;
        in.next();
        bool ok = true, block_ended = false;
        while (ok && in.next()) {
            if (in.empty_line()) {
                block_ended = true;
                break;
            }
            // A recipient is one whole line: cut at a length limit or a NUL
            // byte it would name some other address.
            if (!in.whole || in.continues || in.has_nul()) {
                std::snprintf(refusal, refusal_size, "a recipient line is longer than %d characters or holds a NUL byte",
                              SUBMISSION_LINE_SIZE - 1);
                ok = false;
                break;
            }
            std::string recipient = in.text();
            ok = add_job_recipient(job, recipient_of(recipient.c_str())) != 0;
        }
        if (ok && !block_ended) {
            // Without the empty line the message's header lines would all
            // have been taken for recipients.
            std::snprintf(refusal, refusal_size, "no empty line ends the recipient lines");
            ok = false;
        }
        // The message goes to the data file in large blocks: a write per
        // line would cost a system call per line.
        std::string block;
        while (ok && in.next()) {
            block.append(line, static_cast<size_t>(in.raw));
            if (block.size() >= kDataBlock) {
                ok = append_job_data(job, block.data(), static_cast<int>(block.size())) != 0;
                block.clear();
            }
        }
        if (ok && !block.empty()) ok = append_job_data(job, block.data(), static_cast<int>(block.size())) != 0;
        if (!ok) {
            discard_job(job);
            job = nullptr;
        }
    }
    qs_close(stream);
    tracked_free(line);
    return job;
}

// A file that is no usable submission keeps its text under a name the polls
// no longer take ("<name>.BAD", or "<name>.B<n>" when that exists), and the
// refusal is written to the system messages.
void set_submission_aside(const char* directory, const char* name, const char* refusal) {
    char path[MAX_PATH], aside[MAX_PATH], stem[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\%s", directory, name);
    std::snprintf(stem, sizeof stem, "%s", name);
    if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
    bool moved = false;
    for (int n = 0; n < 100 && !moved; ++n) {
        if (n == 0) std::snprintf(aside, sizeof aside, "%s\\%s.BAD", directory, stem);
        else std::snprintf(aside, sizeof aside, "%s\\%s.B%02d", directory, stem, n);
        moved = MoveFileExA(path, aside, MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (moved) {
        write_system_message_fmt(SUBMISSION_MESSAGE_SOURCE, 5, "Core: submission file %s refused (%s); kept as %s.",
                                 path, refusal, aside);
        core_output("Submission file %s refused: %s - kept as %s\n", path, refusal, aside);
    } else {
        write_system_message_fmt(SUBMISSION_MESSAGE_SOURCE, 5, "Core: submission file %s refused (%s).", path,
                                 refusal);
    }
}

}  // namespace

void init_submission_list(list_header* remembered) {
    dlist_init(remembered, sizeof(submission_seen), LIST_COPY_INLINE, 0);
}

int take_submission(const char* directory, const char* name, job_record** made) {
    if (made) *made = nullptr;
    char path[MAX_PATH], taken[MAX_PATH], stem[16];
    std::snprintf(path, sizeof path, "%s\\%s", directory, name);
    char refusal[160];
    job_record* job = read_submission(path, refusal, sizeof refusal);
    if (!job) {
        if (refusal[0]) set_submission_aside(directory, name, refusal);
        return 0;
    }
    job_stem(stem, job);
    std::snprintf(taken, sizeof taken, "%s\\%s.QSB", directory, stem);
    if (!MoveFileExA(path, taken, MOVEFILE_WRITE_THROUGH)) {
        // Still being written or held by its writer: try again next poll.
        discard_job(job);
        return 0;
    }
    if (!close_job(job)) {
        // The job never became visible; the file is a submission again
        // (put back first: a crash in between must not leave a .QSB whose
        // job is gone, which would read as delivered).
        MoveFileExA(taken, path, MOVEFILE_WRITE_THROUGH);
        if (open_job(job)) delete_job(job);
        return 0;
    }
    release_job(job);
    if (made) *made = job;
    if (!DeleteFileA(taken)) {
        write_system_message_fmt(SUBMISSION_MESSAGE_SOURCE, 5,
                                 "Core: submission file %s (job %s) could not be removed.", taken,
                                 stem);
    }
    return 1;
}

job_record* submission_to_job(const char* path) {
    char refusal[160];
    return read_submission(path, refusal, sizeof refusal);
}

int process_submission_dir(const char* directory, submission_taker take) {
    char pattern[MAX_PATH];
    std::snprintf(pattern, sizeof pattern, "%s\\*.101", directory);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!has_submission_extension(found.cFileName)) continue;
        count += take ? take(directory, found.cFileName) : take_submission(directory, found.cFileName, nullptr);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return count;
}

int process_submission_dir_two_pass(const char* directory, list_header* remembered, submission_taker take) {
    list_header current;
    init_submission_list(&current);
    char pattern[MAX_PATH];
    std::snprintf(pattern, sizeof pattern, "%s\\*.101", directory);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (!has_submission_extension(found.cFileName)) continue;
            submission_seen seen{};
            std::snprintf(seen.name, sizeof seen.name, "%.19s", found.cFileName);
            seen.size = found.nFileSizeLow;
            dlist_append(&current, &seen, ALLOC_SUBMISSION_SEEN);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    int count = 0;
    if (remembered->count != 0) {
        list_node* node = current.first;
        while (node) {
            list_node* next = node->next;
            auto* seen = static_cast<submission_seen*>(dlist_element(&current, node));
            bool drop = seen->size == 0;
            if (!drop) {
                for (list_node* old = remembered->first; old; old = old->next) {
                    auto* before = static_cast<submission_seen*>(dlist_element(remembered, old));
                    if (before->size == seen->size && strcasecmp(before->name, seen->name) == 0) {
                        // The list keeps 19 characters; the file's full name comes
                        // from the directory.
                        char name[MAX_PATH];
                        std::snprintf(name, sizeof name, "%s", seen->name);
                        if (std::strlen(seen->name) == 19) {
                            char probe[MAX_PATH];
                            std::snprintf(probe, sizeof probe, "%s\\%s*.101", directory, seen->name);
                            HANDLE f = FindFirstFileA(probe, &found);
                            if (f != INVALID_HANDLE_VALUE) {
                                if (long_name_matches(probe, found.cFileName)) {
                                    std::snprintf(name, sizeof name, "%s", found.cFileName);
                                }
                                FindClose(f);
                            }
                        }
                        if (take ? take(directory, name) : take_submission(directory, name, nullptr)) {
                            ++count;
                            drop = true;
                        }
                        break;
                    }
                }
            }
            if (drop) dlist_remove(&current, node);
            node = next;
        }
    }
    free_seen(remembered);
    *remembered = current;
    return count;
}

int process_submissions(const char* directory, list_header* remembered, submission_taker take) {
    if (current_core_run_settings().twopasses) {
        return process_submission_dir_two_pass(directory, remembered, take);
    }
    return process_submission_dir(directory, take);
}

int recover_submissions(const char* directory) {
    char pattern[MAX_PATH];
    std::snprintf(pattern, sizeof pattern, "%s\\*.QSB", directory);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int restored = 0;
    do {
        if (!long_name_matches(pattern, found.cFileName)) continue;  // e.g. an administrator's "*.QSBAK"
        char stem[16], control[JOB_NAME_SIZE], path[MAX_PATH];
        std::snprintf(stem, sizeof stem, "%.8s", found.cFileName);
        std::snprintf(control, sizeof control, "%s.QCF", stem);
        std::snprintf(path, sizeof path, "%s\\%s", directory, found.cFileName);
        char unfinished[JOB_NAME_SIZE];
        std::snprintf(unfinished, sizeof unfinished, "%s.QCL", stem);
        if (queue_file_exists(unfinished)) {
            // The job was still being made: the file is a submission again.
            char back[MAX_PATH];
            std::snprintf(back, sizeof back, "%s\\%s.101", directory, stem);
            if (MoveFileExA(path, back, MOVEFILE_WRITE_THROUGH)) ++restored;
        } else {
            // Its job is in the queue (.QCF), or it was there and has
            // finished: either way the message is taken.
            if (!queue_file_exists(control)) {
                write_system_message_fmt(SUBMISSION_MESSAGE_SOURCE, 15,
                                         "Core: submission %s of finished job %s removed.", path, stem);
            }
            DeleteFileA(path);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return restored;
}
