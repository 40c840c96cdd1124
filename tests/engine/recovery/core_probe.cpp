// A core without windows for the recovery test: the queue in <dir>\QUEUE,
// POLL 1, local delivery into <dir>\MAIL\<user>\ by a stand-in that writes
// each message under a temporary name and renames it (so a kill never
// leaves half a file) and, like the real delivery, suppresses a message
// whose Message-ID the mailbox already holds (noted in <dir>\DUPES.LOG).
// Runs until every submission has been delivered, then exits 0.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/routing/routing_hooks.h"

namespace {

std::string base;

int classify(const char* address, char* user_out, char* host_out) {
    std::snprintf(user_out, 1024, "%.*s", static_cast<int>(std::strcspn(address, "@")), address);
    std::snprintf(host_out, 128, "local.test");
    return 1;
}

// Returns 0 when the message is stored, 4 when it is a duplicate and -2 when it could not be
// written. The order matters: look for an earlier copy, write a temporary file, then rename it.
int deliver(job_record* job, const char* target, const char*, char* error_out, const char*,
            const char*, void*) {
    std::string folder = base + "\\MAIL\\" + target;
    // CreateDirectoryA makes one level at a time, so the parent comes first. Failure is ignored
    // because the folders usually exist already.
    CreateDirectoryA((base + "\\MAIL").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string text, id;
    char line[8192];
    rewind_job(job, 2);
    while (read_job_data_line(job, line, sizeof line)) {
        // Takes the first matching line and keeps the text between the angle brackets; the prefix
        // is 13 characters long.
        if (id.empty() && std::strncmp(line, "Message-ID: <", 13) == 0) {
            id.assign(line + 13, std::strcspn(line + 13, ">"));
        }
        text += line;
    }
    rewind_job(job, 2);
    WIN32_FIND_DATAA found;
    // Finished files begin with the Message-ID, so this search finds a copy stored before a kill,
    // even by an earlier process.
    HANDLE h = FindFirstFileA((folder + "\\" + id + "-*.CNM").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        FILE* dupes = std::fopen((base + "\\DUPES.LOG").c_str(), "a");
        if (dupes) {
            std::fprintf(dupes, "%s\n", id.c_str());
            std::fclose(dupes);
        }
        return 4;
    }
    char temp[MAX_PATH];
    // With 0 as its number, GetTempFileNameA creates the file under an unused name. Its .TMP
    // ending keeps it out of the search for .CNM files.
    if (!GetTempFileNameA(folder.c_str(), "T", 0, temp)) return -2;
    FILE* out = std::fopen(temp, "wb");
    // Buffered data may fail to reach the file only when flushed, so fflush is checked before the
    // message counts as written.
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out)) {
        if (out) std::fclose(out);
        std::snprintf(error_out, 256, "write failed");
        return -2;
    }
    // The file must be closed first, since Windows will not rename it while this handle is open.
    std::fclose(out);
    std::string final_path = folder + "\\" + id + "-" + std::to_string(GetTickCount()) + "-" +
                             std::to_string(GetCurrentThreadId()) + ".CNM";
    // Write-through makes the call return only once the move has reached the disk. An existing
    // file of that name is not replaced, and the delivery then fails.
    if (!MoveFileExA(temp, final_path.c_str(), MOVEFILE_WRITE_THROUGH)) return -2;
    return 0;
}

bool submissions_left(const std::string& queue) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((queue + "\\*.101").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// Counts with filter 0, so jobs waiting for a retry count as well as those due now.
int jobs_left() {
    queue_scan* scan = nullptr;
    int n = 0;
    for (job_record* j = open_queue_scan(QUEUE_BOTH, 0, &scan); j; j = next_queue_job(scan)) ++n;
    end_queue_scan(scan);
    return n;
}

void quiet(const char*) {}

}  // namespace

// Exit codes: 0 when all is delivered, 1 when time runs out, 2 without a folder argument and 3
// when the threads do not start.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    base = argv[1];
    std::string queue = base + "\\QUEUE";
    set_core_output_sink(quiet);
    core_run_settings settings = default_core_run_settings();
    settings.poll = 1;
    settings.twopasses = 0;
    std::snprintf(settings.myname, sizeof settings.myname, "mx.local.test");
    core_configure(settings, nullptr, 0, nullptr, 0);
    queue_configure(queue.c_str(), 60, 16, 0);
    queue_startup();
    recover_all_submissions();
    routing_hooks hooks{};
    hooks.classify_address = classify;
    hooks.deliver_local_or_group = deliver;
    // The hooks must be in place before the threads start, or a first delivery could run without
    // them.
    set_routing_hooks(hooks);
    if (!start_core_threads()) return 3;
    // Polls four times a second for up to 1200 rounds, about five minutes. Both checks are needed
    // because a submission that is gone may still be a job in the queue.
    for (int i = 0; i < 1200; ++i) {
        Sleep(250);
        if (!submissions_left(queue) && jobs_left() == 0) {
            stop_core_threads(10000);
            return 0;
        }
    }
    return 1;
}
