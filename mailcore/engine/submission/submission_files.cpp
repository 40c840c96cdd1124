#include "mailcore/engine/submission/submission_files.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_names.h"
#include "mailcore/engine/scan/long_name_match.h"

namespace {

constexpr alloc_id ALLOC_SUBMISSION_LINE = 9210;
constexpr alloc_id ALLOC_SUBMISSION_SEEN = 9211;
constexpr int SUBMISSION_MESSAGE_SOURCE = 9200;

void strip_line_end(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
}

const char* skip_blanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

bool is_empty_line(const char* line) { return line[0] == '\n' || (line[0] == '\r' && line[1] == '\n') || !line[0]; }

// The envelope sender: after "$$" on the first line, else from the first
// "FROM:" line after the recipient block. Leaves the file positioned anywhere.
bool find_sender(FILE* file, const char* first_line, char* sender, int size, char* line) {
    std::snprintf(sender, size, "%s", skip_blanks(first_line + 2));
    strip_line_end(sender);
    if (sender[0]) return true;
    bool in_block = true;
    while (std::fgets(line, SUBMISSION_LINE_SIZE, file)) {
        if (in_block) {
            if (is_empty_line(line)) in_block = false;
            continue;
        }
        if (strncasecmp(line, "FROM:", 5) == 0) {
            std::snprintf(sender, size, "%s", skip_blanks(line + 5));
            strip_line_end(sender);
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

// Makes the job, moves the file out of the way, commits the job. 1 when the
// file became a job.
int take_submission(const char* directory, const char* name) {
    char path[MAX_PATH], taken[MAX_PATH], stem[16];
    std::snprintf(path, sizeof path, "%s\\%s", directory, name);
    job_record* job = submission_to_job(path);
    if (!job) return 0;
    job_stem(stem, job);
    std::snprintf(taken, sizeof taken, "%s\\%s.QSB", directory, stem);
    if (!MoveFileExA(path, taken, MOVEFILE_WRITE_THROUGH)) {
        // Still being written or held by its writer: try again next poll.
        discard_job(job);
        return 0;
    }
    if (!close_job(job)) {
        // The job never became visible; the file is a submission again.
        if (open_job(job)) delete_job(job);
        MoveFileExA(taken, path, MOVEFILE_WRITE_THROUGH);
        return 0;
    }
    release_job(job);
    if (!DeleteFileA(taken)) {
        write_system_message_fmt(SUBMISSION_MESSAGE_SOURCE, 5,
                                 "Core: submission file %s (job %s) could not be removed.", taken,
                                 stem);
    }
    return 1;
}

void free_seen(list_header* list) { dlist_clear(list); }

}  // namespace

void init_submission_list(list_header* remembered) {
    dlist_init(remembered, sizeof(submission_seen), LIST_COPY_INLINE, 0);
}

job_record* submission_to_job(const char* path) {
    FILE* file = counted_fopen(path, "r+b");
    if (!file) return nullptr;
    char* line = static_cast<char*>(tracked_malloc(SUBMISSION_LINE_SIZE, ALLOC_SUBMISSION_LINE));
    char first[SUBMISSION_LINE_SIZE];
    char sender[512];
    job_record* job = nullptr;
    if (line && std::fgets(first, sizeof first, file) && first[0] == '$' && first[1] == '$' &&
        find_sender(file, first, sender, sizeof sender, line)) {
        job = create_job(QUEUE_CORE, sender, nullptr, JF_LOCAL);
    }
    if (job) {
        std::rewind(file);
        std::fgets(line, SUBMISSION_LINE_SIZE, file);
        bool ok = true;
        while (ok && std::fgets(line, SUBMISSION_LINE_SIZE, file)) {
            if (is_empty_line(line)) break;
            strip_line_end(line);
            ok = add_job_recipient(job, recipient_of(line)) != 0;
        }
        while (ok && std::fgets(line, SUBMISSION_LINE_SIZE, file)) {
            ok = append_job_data_line(job, line) != 0;
        }
        if (!ok || std::ferror(file)) {
            discard_job(job);
            job = nullptr;
        }
    }
    counted_fclose(file);
    tracked_free(line);
    return job;
}

int process_submission_dir(const char* directory) {
    char pattern[MAX_PATH];
    std::snprintf(pattern, sizeof pattern, "%s\\*.101", directory);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!has_submission_extension(found.cFileName)) continue;
        count += take_submission(directory, found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return count;
}

int process_submission_dir_two_pass(const char* directory, list_header* remembered) {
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
                        if (take_submission(directory, name)) {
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

int process_submissions(const char* directory, list_header* remembered) {
    if (current_core_run_settings().twopasses) {
        return process_submission_dir_two_pass(directory, remembered);
    }
    return process_submission_dir(directory);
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
        if (queue_file_exists(control)) {
            DeleteFileA(path);
        } else {
            char back[MAX_PATH];
            std::snprintf(back, sizeof back, "%s\\%s.101", directory, stem);
            if (MoveFileExA(path, back, MOVEFILE_WRITE_THROUGH)) ++restored;
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return restored;
}
