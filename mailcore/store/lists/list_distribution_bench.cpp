// List distribution to a large list: how long one posting takes to become
// its outgoing jobs for 1,000 and 10,000 members (or the numbers given), in
// the fan-out way (FANOUT 4) and the one-job-per-member way (VERP). Prints
// figures; not a test.
//   list_distribution_bench.exe [members...] [-d folder]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/store/lists/list_distribution.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/member_line.h"

namespace {

// The counter divided by its frequency gives seconds, so 1000 times that is milliseconds: 25,000
// ticks at 10,000,000 per second make 2.5 ms. The starting point is arbitrary, so only the
// difference of two calls means something.
double now_ms() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Deletes the queued jobs; how many there were.
int empty_queue() {
    // The scan is finished before the first delete, so the queue does not change under the scan
    // that walks it.
    queue_scan* scan = nullptr;
    std::vector<job_record*> jobs;
    for (job_record* j = open_queue_scan(QUEUE_CORE, 0, &scan); j; j = next_queue_job(scan)) jobs.push_back(j);
    end_queue_scan(scan);
    for (job_record* job : jobs) delete_job(job);
    return static_cast<int>(jobs.size());
}

// Milliseconds for one posting to the list, and the number of jobs made.
double distribute_once(const char* list, int* jobs_out) {
    const char* text =
        "From: Bench Poster <poster@far.example>\r\nTo: bench@bench.example\r\nSubject: Weekly news\r\n"
        "Content-Type: text/plain\r\n\r\n";
    // The posting is built as a job of its own, closed, then opened again, because
    // distribute_to_list expects an open job with its data in place.
    job_record* posting = create_job(QUEUE_CORE, "poster@far.example", nullptr, 0);
    add_job_recipient(posting, ":bench");
    append_job_data(posting, text, static_cast<int>(std::strlen(text)));
    for (int i = 0; i < 60; i++) job_data_printf(posting, "Line %d of a posting of some sixty lines of text.\r\n", i);
    close_job(posting);
    open_job(posting);
    char error[256] = "";
    double start = now_ms();
    int result = distribute_to_list(posting, list, error);
    // The clock stops before the clean-up. The posting is deleted before empty_queue counts, so
    // the number handed back covers the jobs the distribution made and not the posting itself.
    double took = now_ms() - start;
    delete_job(posting);
    if (result != 0) std::fprintf(stderr, "list_distribution_bench: %d %s\n", result, error);
    *jobs_out = empty_queue();
    return took;
}

// The queue alone: as many one-recipient jobs with a short message, for
// comparison with the one-job-per-member way.
double bare_jobs(int count) {
    // Each job goes through creation, one recipient, a tiny body, close and release, so the figure
    // is the queue's own cost per member. The deletions in empty_queue fall outside the measured
    // time.
    double start = now_ms();
    for (int i = 0; i < count; i++) {
        job_record* job = create_job(QUEUE_CORE, "bench@bench.example", nullptr, JF_NOFILTER);
        if (!job) break;
        add_job_recipient(job, "member@far.example");
        job_data_printf(job, "Subject: %d\r\n\r\nbody\r\n", i);
        close_job(job);
        release_job(job);
    }
    double took = now_ms() - start;
    empty_queue();
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "list_distribution_bench";
    for (int i = 1; i < argc; i++) {
        // "-d" takes the next argument as the folder. Anything else goes through atoi, so a word
        // that is no number becomes a run with 0 members.
        if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) folder = argv[++i];
        else sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {1000, 10000};
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string queue = folder + "\\QUEUE";
    CreateDirectoryA(queue.c_str(), nullptr);
    // Directories, settings and queue are set up in this order before the first job is created.
    // All of them point into the bench folder, which keeps the run away from a real installation's
    // queue and lists.
    set_base_directory(folder.c_str());
    set_scratch_directory(folder.c_str());
    local_mail_settings settings;
    settings.myname = "bench.example";
    settings.list_file = folder + "\\LISTS.TOL";
    set_local_mail_settings(settings);
    queue_configure(queue.c_str(), 1800, 16, 0);
    queue_startup();
    std::string members_path = folder + "\\BENCH.MLF";
    std::printf("one posting of 60 lines; core-queue jobs written to %s\n", queue.c_str());
    for (int count : sizes) {
        DeleteFileA(members_path.c_str());
        // Binary mode, because the header line carries its own "\r\n"; text mode would turn that
        // into "\r\r\n". The list file further down is opened in text mode and written with a bare
        // "\n".
        FILE* out = std::fopen(members_path.c_str(), "wb");
        std::fprintf(out, "# Tolvane List Membership File for list 'bench@bench.example'\r\n");
        member_record m{};
        m.size = sizeof m;
        char line[kMemberLineSize];
        for (int i = 0; i < count; ++i) {
            init_member_record(&m, ("member" + std::to_string(i) + "@far" + std::to_string(i % 50) + ".example").c_str(),
                               "Bench Member");
            get_packed_date(&m.subscribed.date);
            std::fputs(format_member_line(line, &m), out);
        }
        std::fclose(out);
        // Both passes read the same membership file and keep FANOUT at 4, so VERP_MODE is the one
        // difference between the two figures. The list file is rewritten and lists_startup called
        // again for each pass, so that the new mode is loaded.
        for (int verp = 0; verp < 2; verp++) {
            FILE* lists = std::fopen(settings.list_file.c_str(), "w");
            std::fprintf(lists, "bench\n    FILE: %s\n    LIST_ID: 100\n    FANOUT: 4\n    VERP_MODE: %d\n",
                         members_path.c_str(), verp);
            std::fclose(lists);
            lists_startup();
            int jobs = 0;
            double took = distribute_once("bench", &jobs);
            std::printf("%6d members, %-22s %10.1f ms  (%d jobs)\n", count,
                        verp ? "one job per member:" : "fan-out of 4 jobs:", took, jobs);
        }
        std::printf("%6d bare queue jobs (no list):  %10.1f ms\n", count, bare_jobs(count));
    }
    queue_shutdown();
    // Only the membership file is removed; LISTS.TOL and the folders stay behind.
    DeleteFileA(members_path.c_str());
    return 0;
}
