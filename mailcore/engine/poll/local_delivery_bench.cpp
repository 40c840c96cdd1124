// Local-delivery throughput of the core's road: 1,000 submission files of
// 1 KB and of 100 KB, taken by the core thread with POLL 1 and routed by the
// workers into a stand-in mailbox (one file per message), first beside an
// empty queue, then beside 9,000 queued jobs that are not yet due. Prints
// figures; run by hand: local_delivery_bench [scratch folder].
#include <windows.h>

#include <chrono>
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
volatile LONG delivered = 0;

int classify(const char* address, char* user_out, char* host_out) {
    std::snprintf(user_out, 1024, "%.*s", static_cast<int>(std::strcspn(address, "@")), address);
    std::snprintf(host_out, 128, "local.test");
    return std::strstr(address, "@far.") ? 0 : 1;
}

int deliver(job_record* job, const char* target, const char*, char*, const char*, const char*, void*) {
    std::string folder = base + "\\MAIL\\" + target;
    CreateDirectoryA(folder.c_str(), nullptr);
    char path[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "N", 0, path)) return -2;
    FILE* out = std::fopen(path, "wb");
    if (!out) return -2;
    char line[8192];
    rewind_job(job, 2);
    while (read_job_data_line(job, line, sizeof line)) std::fputs(line, out);
    std::fclose(out);
    InterlockedIncrement(&delivered);
    return 0;
}

void quiet(const char*) {}

void remove_files(const std::string& folder, const char* pattern) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

double run(const std::string& queue, int messages, int kilobytes) {
    std::string body;
    while (static_cast<int>(body.size()) < kilobytes * 1024) body += "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
    delivered = 0;
    for (int n = 0; n < messages; ++n) {
        std::string path = queue + "\\B" + std::to_string(n) + ".101";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fprintf(f, "$$ ann@far.test\r\nbob@local.test\r\n\r\nFrom: ann@far.test\r\nSubject: %d\r\n\r\n%s", n, body.c_str());
        std::fclose(f);
    }
    auto start = std::chrono::steady_clock::now();
    start_core_threads();
    while (delivered < messages) Sleep(20);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop_core_threads(60000);
    remove_files(base + "\\MAIL\\bob", "*.TMP");
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    base = argc > 1 ? argv[1] : std::string(temp) + "tolvane_bench";
    std::string queue = base + "\\QUEUE";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(queue.c_str(), nullptr);
    CreateDirectoryA((base + "\\MAIL").c_str(), nullptr);
    remove_files(queue, "*.*");
    set_core_output_sink(quiet);
    core_run_settings settings = default_core_run_settings();
    settings.poll = 1;
    settings.twopasses = 0;
    core_configure(settings, nullptr, 0, nullptr, 0);
    queue_configure(queue.c_str(), 1800, 16, 0);
    queue_startup();
    routing_hooks hooks{};
    hooks.classify_address = classify;
    hooks.deliver_local_or_group = deliver;
    set_routing_hooks(hooks);

    std::printf("local delivery, POLL 1, 5 workers\n");
    for (int background : {0, 9000}) {
        if (background) {
            packed_date later;
            get_packed_date(&later);
            add_seconds_to_packed_date(&later, 86400);
            for (int i = 0; i < background; ++i) {
                job_record* job = create_job(QUEUE_CORE, "ann@far.test", &later, 0);
                add_job_recipient(job, "cy@local.test");
                append_job_data_line(job, "Subject: waiting\r\n\r\nx\r\n");
                close_job(job);
            }
        }
        for (int kb : {1, 100}) {
            double s = run(queue, 1000, kb);
            std::printf("  %5d queued jobs, 1000 x %3d KB: %7.2f s, %7.1f msgs/s\n",
                        background + 1000, kb, s, 1000 / s);
        }
    }
    queue_shutdown();
    return 0;
}
