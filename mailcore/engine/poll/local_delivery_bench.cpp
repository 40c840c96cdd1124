// Local-delivery throughput of tolvane.exe itself: submission files already
// in the queue when a windowless core starts with POLL 1; the clock runs
// from the start of the process until the last new-mail file is in place.
// Each case prints the whole run's rate and how long the first message took.
// Cases: 1,000 messages of 1 KB and of 100 KB with 2 users; 1 KB with 3,000
// users; 1 KB beside 10,000 queued jobs that are not yet due; and, to tell
// the core's own cost from the file system's, 1 KB beside 20,000 files that
// are not jobs at all (under Wine every new name in a folder is checked
// against all its names, whatever they are). Prints figures; run by hand
// from the folder of tolvane.exe:
//   local_delivery_bench [scratch folder] [messages]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"

namespace {

std::string bin_dir() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self);
    return path.substr(0, path.find_last_of('\\'));
}

void write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void remove_tree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(path);
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

int count_files(const std::string& pattern) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
}

struct bench_case {
    const char* title;
    int kilobytes;
    int users;
    int waiting_jobs;
    int other_files = 0;  // plain files in the queue folder that no job owns
};

struct timing {
    double total = -1;   // from the core's start to the last .CNM
    double first = -1;   // from the core's start to the first .CNM
    double steady = -1;  // from the first .CNM to the last
};

timing run(const std::string& scratch, const bench_case& c, int messages) {
    std::string base = scratch + "\\run";
    remove_tree(base);
    std::string prog = base + "\\prog", queue = base + "\\QUEUE", mail = base + "\\MAIL";
    for (const std::string& d : {base, prog, queue, mail}) CreateDirectoryA(d.c_str(), nullptr);
    for (const char* name : {"tolvane.exe", "TOLVANE.DAT"})
        CopyFileA((bin_dir() + "\\" + name).c_str(), (prog + "\\" + name).c_str(), FALSE);
    std::string users;
    for (int u = 0; u < c.users; ++u) {
        std::string name = u == c.users - 1 ? "bob" : "user" + std::to_string(u);
        CreateDirectoryA((mail + "\\" + name).c_str(), nullptr);
        write(mail + "\\" + name + "\\PASSWD.ZF", "# Tolvane/32 User Information File\r\nPOP3_access: secret\r\n");
        users += "U;" + name + ";User " + std::to_string(u) + "\n";
    }
    write(mail + "\\ZEPHML.USR", users);
    write(base + "\\TOLVANE.INI", "[General]\r\nMYNAME: local.test\r\nMAILQUEUE: " + queue + "\r\nNEWMAIL_PATH: " + mail +
                                      "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nLOGFILE: " + base +
                                      "\\JOBS.LOG\r\n\r\n[Domains]\r\n*: local.test\r\n");
    for (int i = 0; i < c.other_files; ++i) write(queue + "\\W" + std::to_string(i) + ".TXT", "x");
    if (c.waiting_jobs) {
        queue_configure(queue.c_str(), 1800, 16, 0);
        queue_startup();
        packed_date later;
        get_packed_date(&later);
        add_seconds_to_packed_date(&later, 86400);
        for (int i = 0; i < c.waiting_jobs; ++i) {
            job_record* job = create_job(QUEUE_CORE, "ann@far.test", &later, 0);
            add_job_recipient(job, "user0@local.test");
            append_job_data_line(job, "Subject: waiting\r\n\r\nx\r\n");
            close_job(job);
        }
        queue_shutdown();
    }
    std::string body;
    while (static_cast<int>(body.size()) < c.kilobytes * 1024)
        body += "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
    for (int n = 0; n < messages; ++n) {
        write(queue + "\\B" + std::to_string(n) + ".101", "$$ ann@far.test\r\nbob@local.test\r\n\r\nFrom: ann@far.test\r\nSubject: " +
                                                              std::to_string(n) + "\r\n\r\n" + body);
    }
    std::string command = "\"" + prog + "\\tolvane.exe\" -W -D \"" + base + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    (void)inherit;
    SetHandleInformation(nul, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    auto start = std::chrono::steady_clock::now();
    timing result;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(nul);
        return result;
    }
    std::string pattern = mail + "\\bob\\*.CNM";
    double first = -1;
    for (;;) {
        int stored = count_files(pattern);
        double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (stored > 0 && first < 0) first = now;
        if (stored >= messages) {
            result.total = now;
            result.first = first;
            result.steady = now - first;
            break;
        }
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(nul);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string scratch = argc > 1 ? argv[1] : std::string(temp) + "tolvane_bench";
    int messages = argc > 2 ? std::atoi(argv[2]) : 1000;
    int only = argc > 3 ? std::atoi(argv[3]) : -1;  // one case by its number
    CreateDirectoryA(scratch.c_str(), nullptr);
    const bench_case cases[] = {
        {"2 users, empty queue", 1, 2, 0},
        {"2 users, empty queue", 100, 2, 0},
        {"3,000 users, empty queue", 1, 3000, 0},
        {"2 users, 10,000 jobs not yet due", 1, 2, 10000},
        {"2 users, 20,000 other files", 1, 2, 0, 20000},
    };
    std::printf("tolvane.exe -W, POLL 1, %d submissions in the queue at start, clock to the last .CNM\n", messages);
    int number = 0;
    for (const bench_case& c : cases) {
        if (only >= 0 && number++ != only) continue;
        timing t = run(scratch, c, messages);
        if (t.total < 0) {
            std::printf("  %-34s %3d KB: failed\n", c.title, c.kilobytes);
        } else {
            std::printf("  %-34s %3d KB: %7.2f s, %6.1f msgs/s (first .CNM after %5.2f s; first to last: %6.1f msgs/s)\n",
                        c.title, c.kilobytes, t.total, messages / t.total, t.first,
                        t.steady > 0 ? (messages - 1) / t.steady : 0.0);
        }
        std::fflush(stdout);
    }
    remove_tree(scratch + "\\run");
    return 0;
}
