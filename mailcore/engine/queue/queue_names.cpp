/*
 * Builds queue paths and picks unused file names from two running counters, one for jobs and one
 * for diagnostics. A name is taken once its empty file has been created exclusively; after a clash
 * the counter jumps ahead by a random step and tries again. The start-up directory scan moves the
 * job counter past the stems it finds, which lets later reservations skip most existence tests.
 */
#include "mailcore/engine/queue/queue_names.h"

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/queue/job_record.h"
#include "mailcore/engine/queue/queue_lock.h"
#include "mailcore/engine/queue/queue_settings.h"

namespace {

// Both counters and the random state are guarded by the queue lock.
unsigned job_counter = 1;
unsigned diagnostic_counter = 1;
// 0 means not yet seeded.
unsigned random_state = 0;
// Stems at or below this number may be in use; above it (until the counter
// wraps) nothing of the job stems exists.
unsigned highest_seen = 0xFFFFFFFFu;

unsigned random_below(unsigned n) {
    if (random_state == 0) random_state = GetTickCount();
    random_state = random_state * 22695477u + 1u;
    // Scales a 15-bit random value to 0 to n - 1: with n 5000, a value of 16384 gives 2500.
    return (n * ((random_state >> 16) & 0x7FFF)) >> 15;
}

bool create_empty_exclusive(const char* name) {
    char path[QUEUE_PATH_SIZE];
    // CREATE_NEW fails if the file exists, so test and creation are one step; the empty file left
    // behind is the reservation.
    HANDLE h = CreateFileA(queue_file_path(path, name), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

void wrap_counter(unsigned* counter) {
    if (*counter > 0xFFFF00) {
        *counter = random_below(5000);
        // Low numbers may belong to older jobs, so the start-up knowledge no longer holds and each
        // name must be tested again.
        if (counter == &job_counter) highest_seen = 0xFFFFFFFFu;
    }
}

}  // namespace

char* queue_file_path(char* out, const char* name) {
    // An overlong path is cut to fit, not written past the buffer.
    std::snprintf(out, QUEUE_PATH_SIZE, "%s\\%s", current_queue_settings().directory, name);
    return out;
}

bool queue_file_exists(const char* name) {
    char path[QUEUE_PATH_SIZE];
    return GetFileAttributesA(queue_file_path(path, name)) != INVALID_FILE_ATTRIBUTES;
}

// Type 257 gives "B" and 281 gives "Z", while 282 gives 0.
char queue_type_letter(int type) {
    if (type == 0) return 'G';
    if (type == 1) return 'O';
    // Beyond "Z" the letters would turn into punctuation, one of them a
    // backslash, so those types are refused like 2 to 255.
    if (type >= 256 && type % 256 < 26) return static_cast<char>('A' + type % 256);
    return 0;
}

void replace_extension(char* out, const char* name, const char* extension) {
    char stem[JOB_NAME_SIZE];
    // Working on a copy lets out and name be the same buffer.
    lstrcpynA(stem, name, sizeof stem);
    if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
    std::snprintf(out, JOB_NAME_SIZE, "%s%s", stem, extension);
}

int reserve_job_name(char letter, char* stem_out) {
    queue_lock_guard lock;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        wrap_counter(&job_counter);
        char stem[16], name[JOB_NAME_SIZE];
        std::snprintf(stem, sizeof stem, "M%c%06X", letter, job_counter & 0xFFFFFF);
        bool taken = false;
        // After a scan whose highest stem number was 0x12F, 0x130 and above skip the four tests
        // below. Creating the .QDF still catches a clash.
        bool known_free = highest_seen != 0xFFFFFFFFu && job_counter > highest_seen;
        for (const char* ext : {".QCF", ".QCL", ".QCX", ".QCK"}) {
            if (known_free) break;
            std::snprintf(name, sizeof name, "%s%s", stem, ext);
            if (queue_file_exists(name)) taken = true;
        }
        std::snprintf(name, sizeof name, "%s.QDF", stem);
        if (!taken && create_empty_exclusive(name)) {
            // Eight characters and the terminator.
            std::memcpy(stem_out, stem, 9);
            job_counter++;
            return 1;
        }
        job_counter += random_below(5000);
    }
    return 0;
}

void note_queue_directory_names() {
    queue_lock_guard lock;
    char pattern[QUEUE_PATH_SIZE];
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(queue_file_path(pattern, "M*.*"), &found);
    unsigned highest = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const char* name = found.cFileName;
            char* end = nullptr;
            // Diagnostics names have their own counter and must not push the job counter up. The
            // length test also covers the six digits copied below.
            if (std::strlen(name) < 8 || name[1] == 'D') continue;
            char digits[7];
            std::memcpy(digits, name + 2, 6);
            digits[6] = '\0';
            unsigned long value = std::strtoul(digits, &end, 16);
            // Counts a name only if all six characters were read as hex: "MG00012F.QCF" gives
            // 0x12F. The letter is ignored, as all job types share one counter.
            if (end == digits + 6 && value > highest) highest = static_cast<unsigned>(value);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    highest_seen = highest;
    // Only ever moves the counter forward, so stems already given out are not tried again.
    if (job_counter <= highest) job_counter = highest + 1;
}

int reserve_diagnostic_name(char* name_out) {
    queue_lock_guard lock;
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        wrap_counter(&diagnostic_counter);
        char name[JOB_NAME_SIZE];
        std::snprintf(name, sizeof name, "MD%06X.QIF", diagnostic_counter & 0xFFFFFF);
        if (create_empty_exclusive(name)) {
            std::memcpy(name_out, name, 13);
            diagnostic_counter++;
            return 1;
        }
        diagnostic_counter += random_below(5000);
    }
    return 0;
}
