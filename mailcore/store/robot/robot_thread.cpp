/*
 * Runs the robot's timed work on a background thread: digests, statistics reports and the queued
 * notices and remails. start_robot_thread creates the thread, which keeps its schedule on its own
 * stack and passes it to robot_wake about once a minute with the current time. Report times live
 * only in that schedule and begin anew with the process, whereas queued work lies on disk with its
 * due time in the file name and so outlasts a restart. A file that could not be opened or queued
 * stays there for a later wake-up.
 */
#include "mailcore/store/robot/robot_thread.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/statistics/statistics_store.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_digest.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_settings.h"
#include "mailcore/store/robot/robot_time.h"

namespace {

constexpr DWORD kWakeInterval = 60 * 1000;
constexpr int kDigestCycles = 15;
// The stack committed at the start; the reservation is the program's default
// (at least 1 MB), as for the core's other threads. Reserving only this much
// would hold on Wine, which never reserves less than 1 MB, and could overflow
// on Windows in a wake-up's formatting, file and mail calls.
constexpr SIZE_T kRobotStack = 256 * 1024;

DWORD WINAPI robot_thread(void*) {
    robot_schedule schedule = robot_schedule_at(robot_local_seconds());
    for (;;) {
        // Sleeping comes first, so nothing is sent in the first minute; the time the work takes
        // adds to the interval.
        Sleep(kWakeInterval);
        robot_wake(&schedule, robot_local_seconds());
    }
}

// Strictly more than the period: with 1 hour, 3600 seconds are not enough and 3601 are. The cast
// keeps the product in 64 bits.
bool hours_passed(int64_t since, int64_t now, int32_t hours) { return now - since > static_cast<int64_t>(hours) * 3600; }

bool write_report_file(int64_t now) {
    const core_config& config = current_core_config();
    const char* directory = config.statfiles;
    if (path_kind(directory) != 2 && !CreateDirectoryA(directory, nullptr)) {
        write_system_message_fmt(kListSource, MSG_SIGNIFICANT, "Quillon: cannot create statistics directory '%s'",
                                 directory);
        return false;
    }
    SYSTEMTIME at;
    GetLocalTime(&at);
    (void)now;
    char name[32], path[MAX_PATH];
    // One name per hour: year 2031, month 3, day 7 at 14:30 gives 31030714.MSR, and a second
    // report in that hour replaces the first.
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d.MSR", at.wYear % 100, at.wMonth, at.wDay, at.wHour);
    if (!join_path(path, sizeof path, directory, name)) return false;
    std::remove(path);
    return stats_write_report(0, path, 0) == 1;
}

bool mail_report() {
    const core_config& config = current_core_config();
    char temp[MAX_PATH];
    if (!make_temp_file_name(temp, sizeof temp) || stats_write_report(0, temp, 0) != 1) return false;
    const std::string& host = local_mail_config().myname;
    char from[300], error[128];
    std::snprintf(from, sizeof from, "\"Mail System at %s\" <postmaster@%s>", host.c_str(), host.c_str());
    int sent = send_file_message(temp, config.statmail, from, "Mail System Statistics", error,
                                 SEND_FILE_SUBJECT_AS_GIVEN);
    std::remove(temp);
    return sent == 0;
}

// The hexadecimal due time of a file name "<hex>.<ext>"; false when the
// name part is not entirely hexadecimal.
bool due_time_of(const char* name, int64_t* out) {
    // The name part may have 1 to 16 digits: "1A.MRN" gives 1 * 16 + 10 = 26, while "README.MRN"
    // fails at the R.
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name || dot - name > 16) return false;
    int64_t value = 0;
    for (const char* p = name; p < dot; ++p) {
        char c = *p;
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + digit;
    }
    *out = value;
    return true;
}

std::string header_text(const char* line, size_t name_length) {
    const char* value = line + name_length;
    while (*value == ' ' || *value == '\t') ++value;
    return value;
}

// The calls for To and Cc share ok: the first recipient the job refuses clears it, and the rest
// are skipped. An element without an address is passed over.
void add_recipients(job_record* job, const std::string& list, bool* ok) {
    char element[300], bare[256];
    for (int position = 0; *ok && position < static_cast<int>(list.size());) {
        int next = next_address_in_list(element, list.c_str(), position);
        if (next <= position) break;
        position = next;
        if (extract_address(bare, element, sizeof bare) && bare[0]) *ok = add_job_recipient(job, bare) == 1;
    }
}

}  // namespace

int start_robot_thread() {
    static HANDLE thread = nullptr;
    static LONG starting = 0;
    // The exchange returns the old value, so only the first caller goes on to create the thread.
    // Later callers learn whether it exists; a failed creation is not tried again.
    if (InterlockedExchange(&starting, 1)) return thread != nullptr;
    thread = CreateThread(nullptr, kRobotStack, robot_thread, nullptr, 0, nullptr);
    if (!thread) {
        write_system_message(kListSource, MSG_URGENT, "Quillon: unable to start the robot thread.");
        return 0;
    }
    return 1;
}

robot_schedule robot_schedule_at(int64_t now) {
    robot_schedule schedule;
    // Ten seconds short of an hour: with a period of 1 hour the first wake-up, 60 seconds on, sees
    // 3650 > 3600 and writes a file. The mailed report waits its full period.
    schedule.last_report_file = now - 3590;
    schedule.last_report_mail = now;
    return schedule;
}

void robot_wake(robot_schedule* schedule, int64_t now) {
    // From a reset to 0 the count passes 15 at the sixteenth wake-up, so digests get their turn
    // about every 16 minutes.
    if (++schedule->cycles > kDigestCycles) {
        schedule->cycles = 0;
        send_due_digests();
    }
    const core_config& config = current_core_config();
    bool reported = false;
    if ((config.statflags & 1) && config.statfiles && config.statfiles[0] &&
        hours_passed(schedule->last_report_file, now, config.stf_hours)) {
        write_report_file(now);
        // Set even when the report failed, so the next try comes after a full period and not a
        // minute later.
        schedule->last_report_file = now;
        reported = true;
    }
    if ((config.statflags & 2) && config.statmail && config.statmail[0] &&
        hours_passed(schedule->last_report_mail, now, config.stm_hours)) {
        mail_report();
        schedule->last_report_mail = now;
        reported = true;
    }
    if (reported) stats_checkpoint(-1, 0);
    const std::string& notify = robot_config().notify_dir;
    if (!notify.empty()) process_notify_directory(notify.c_str(), now);
}

int process_notify_directory(const char* directory, int64_t now) {
    char pattern[MAX_PATH];
    if (!join_path(pattern, sizeof pattern, directory, "*.*")) return 0;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int handled = 0;
    do {
        // In a do loop, continue goes to the FindNextFileA condition, so a skipped entry still
        // moves the search on.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const char* extension = file_extension(found.cFileName);
        bool notice = extension && compare_text_nocase(extension, ".MRN") == 0;
        bool remail = extension && compare_text_nocase(extension, ".MSM") == 0;
        int64_t due = 0;
        if ((!notice && !remail) || !due_time_of(found.cFileName, &due) || due > now) continue;
        char path[MAX_PATH];
        if (!join_path(path, sizeof path, directory, found.cFileName)) continue;
        if (notice) process_notify_file(path);
        else process_remail_file(path);
        ++handled;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return handled;
}

// Reads pairs of lines, a user and then a text; robot_notify appends to the file, so notices due
// in the same second share it. No outcome of a broadcast is looked at, and the file is deleted
// after the last pair.
void process_notify_file(const char* path) {
    if (path_kind(path) != 1) return;
    FILE* file = counted_fopen(path, "r");
    if (!file) {
        write_system_message_fmt(kListSource, MSG_SIGNIFICANT, "Quillon: notify file error on '%s'", path);
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char user[49], text[49];
    while (std::fgets(user, sizeof user, file)) {
        if (!std::strchr(user, '\n') && !std::feof(file)) {
            // The rest of an overlong line must be consumed, or it would be taken for the text and
            // shift the pairs after it.
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        if (!std::fgets(text, sizeof text, file)) break;
        if (!std::strchr(text, '\n') && !std::feof(file)) {
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        strip_line_end(user);
        strip_line_end(text);
        for (char* p = user; *p; ++p) *p = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(*p)));
        char notice[80];
        std::snprintf(notice, sizeof notice, "NOTIFY: %d:%02d, %.40s", now.wHour, now.wMinute, text);
        send_user_broadcast(user, nullptr, notice);
    }
    counted_fclose(file);
    DeleteFileA(path);
}

// Reads the file twice: its header for the addresses, then all of it from the start as the job's
// data. Returns 1 once the job is finished, and 0 when the file stays for a later wake-up.
int process_remail_file(const char* path) {
    FILE* file = counted_fopen(path, "rb");
    if (!file) return 0;
    std::string to, from, cc, requester;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        strip_line_end(line);
        if (!line[0]) break;
        if (starts_with_nocase(line, "TO:")) to = header_text(line, 3);
        else if (starts_with_nocase(line, "FROM:")) from = header_text(line, 5);
        else if (starts_with_nocase(line, "CC:")) cc = header_text(line, 3);
        else if (starts_with_nocase(line, "X-Real-Sender:")) requester = header_text(line, 14);
    }
    char sender[256];
    // robot_remail records the requester's envelope address as X-Real-Sender; the From address
    // serves only when that is empty.
    extract_address(sender, requester.empty() ? from.c_str() : requester.c_str(), sizeof sender);
    job_record* job = create_job(QUEUE_CORE, sender, nullptr, JF_NOFILTER);
    if (!job) {
        counted_fclose(file);
        return 0;
    }
    bool ok = true;
    add_recipients(job, to, &ok);
    add_recipients(job, cc, &ok);
    std::rewind(file);
    size_t got;
    char block[4096];
    while (ok && (got = std::fread(block, 1, sizeof block, file)) > 0)
        ok = append_job_data(job, block, static_cast<int>(got)) == 1;
    counted_fclose(file);
    // ok carries a refused recipient or data block into the finish. The file is deleted only after
    // success, and must be closed by then, as Windows does not delete a file that fopen holds
    // open.
    if (!finish_message_job(job, ok)) return 0;
    DeleteFileA(path);
    return 1;
}
