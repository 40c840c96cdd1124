// The daemon's whole job flow, driven the way the core drives it: loads
// skorvel.dll beside this program, calls STARTUP, then DAEMON once per queued
// job with a services table of its own (the job's data file, envelope
// sender, recipient, mailboxes and core variables), then CLOSEDOWN. Prints
// jobs per second and, from the probability line each job gained, false
// positives, false negatives and unsure on the held-out half; then the
// platform's floor for a job's file work on the same files, beside it.
//
// The token database is first trained on the other half with the engine
// directly, so the timed loop is the daemon's own work only (with
// TrainAlways it also learns from every message it judges).
//
// Last, messages of 10 MB in hostile shapes (many tiny parts, endless empty
// lines, one huge text or binary part) are judged one by one: the seconds
// each call took and the most memory the process committed above what it
// held before the call (PagefileUsage, sampled every millisecond), in
// multiples of the message's size.
//
//   corpus.py OUTDIR --ham 2000 --spam 2000 --seed 1 --crlf
//   skorvel_daemon_benchmark.exe OUTDIR   (under Wine: Z:\path\to\OUTDIR)
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "antispam/daemon/benchmark/bench_corpus.h"
#include "antispam/daemon/benchmark/platform_floor.h"
#include "sdk/tolvane_module.h"

using namespace skorvel;
using namespace skorvel::bench;

namespace {

// What the benchmark's core knows of one job.
struct bench_job {
    std::string id, dataFile, sender, recipient;
    bool recipientGiven = false;
};

std::string base_dir, host_name = "test.example", queue_dir;

bench_job& job_of(job_record* job) { return *reinterpret_cast<bench_job*>(job); }

char* SERVICE_CALL bench_core_variable(int32_t index) {
    switch (index) {
    case 1: return queue_dir.data();
    case CORE_VAR_HOST_NAME: return host_name.data();
    case CORE_VAR_BASE_DIRECTORY: return base_dir.data();
    default: return nullptr;
    }
}

// Every address at test.example is a local user with a mailbox under MAIL.
int32_t SERVICE_CALL classify_address(const char* address, char* user, char* host) {
    std::string a = address;
    if (!a.empty() && a.front() == '<') a = a.substr(1, a.find('>') - 1);
    const std::size_t at = a.find('@');
    if (at == std::string::npos) return 0;
    std::string u = a.substr(0, at), h = a.substr(at + 1);
    for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (h != host_name || u.empty() || u.size() > 200) return 0;
    std::strcpy(user, u.c_str());
    std::strcpy(host, h.c_str());
    return 1;
}

int32_t SERVICE_CALL mailbox_path(char* path, const char* user, const char*) {
    std::strcpy(path, (base_dir + "\\MAIL\\" + user).c_str());
    return 1;
}

int32_t SERVICE_CALL job_info_of(job_record* job, job_info* info) {
    const bench_job& j = job_of(job);
    std::memset(reinterpret_cast<char*>(info) + 4, 0, sizeof(job_info) - 4);
    info->sender = const_cast<char*>(j.sender.c_str());
    std::memcpy(info->job_id, j.id.data(), std::min<std::size_t>(j.id.size(), sizeof info->job_id));
    info->recipients = 1;
    return 1;
}

char* SERVICE_CALL next_recipient(job_record* job, int32_t, job_info* info) {
    bench_job& j = job_of(job);
    if (j.recipientGiven) return nullptr;
    j.recipientGiven = true;
    std::memset(reinterpret_cast<char*>(info) + 4, 0, sizeof(job_info) - 4);
    info->recipient = const_cast<char*>(j.recipient.c_str());
    return info->recipient;
}

int32_t SERVICE_CALL data_file_path(job_record* job, char* path, int32_t size) {
    const std::string& p = job_of(job).dataFile;
    if (static_cast<int32_t>(p.size()) >= size) return 0;
    std::strcpy(path, p.c_str());
    return 1;
}

int32_t SERVICE_CALL release_data_file(job_record*) { return 1; }

long system_messages = 0;
void SERVICE_CALL system_message(source_id, message_level, const char* text) {
    if (++system_messages <= 5) std::fprintf(stderr, "system message: %s\n", text);
}

// The process's committed private memory. PagefileUsage is that figure on
// Windows and Wine fills it in; PrivateUsage, its newer name, Wine leaves 0.
size_t committed_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

std::string base64_of(const std::string& bytes) {
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        uint32_t v = static_cast<unsigned char>(bytes[at]) << 16;
        if (at + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[at + 2]);
        line += alphabet[v >> 18 & 63];
        line += alphabet[v >> 12 & 63];
        line += at + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        line += at + 2 < bytes.size() ? alphabet[v & 63] : '=';
        if (line.size() >= 76) {
            out += line + "\r\n";
            line.clear();
        }
    }
    return out + line + "\r\n";
}

struct hostile_shape {
    const char* name;
    std::string message;
};

std::vector<hostile_shape> hostile_shapes(std::size_t size) {
    const std::string head = std::string(kOutsideReceived) + "From: a@far.example\r\nSubject: big\r\n";
    std::vector<hostile_shape> shapes;
    std::string m = head + "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int k = 0; m.size() < size; ++k)
        m += k % 2 ? "--b\r\nContent-Type: text/plain\r\n\r\nw" + std::to_string(k) + "\r\n"
                   : std::string("--b\r\nContent-Type: image/gif\r\n\r\nR0lG\r\n");
    shapes.push_back({"tiny MIME parts", m + "--b--\r\n"});
    m = head + "\r\n";
    while (m.size() < size) m += "\r\n";
    shapes.push_back({"empty lines", m});
    m = head + "\r\n";
    for (unsigned k = 0; m.size() < size; ++k) m += "plain words in a long body, line " + std::to_string(k) + "\r\n";
    shapes.push_back({"plain text body", m});
    std::string text;
    for (unsigned k = 0; text.size() < size * 3 / 4; ++k) text += "s\xB9owa w tek\xB6" "cie " + std::to_string(k) + "\n";
    shapes.push_back({"base64 ISO-8859-2 text part",
                      head + "Content-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                          base64_of(text)});
    std::string utf16;
    for (char c : text.substr(0, size * 3 / 8)) {
        utf16 += c;
        utf16 += '\0';
    }
    shapes.push_back({"base64 UTF-16 text part",
                      head + "Content-Type: text/plain; charset=utf-16le\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                          base64_of(utf16)});
    std::string binary(size * 3 / 4, '\0');
    for (std::size_t k = 0; k < binary.size(); ++k) binary[k] = static_cast<char>(k * 2654435761u >> 13);
    shapes.push_back({"base64 attachment",
                      head + "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nsee "
                             "the file\r\n--b\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n" + base64_of(binary) + "--b--\r\n"});
    return shapes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skorvel_daemon_benchmark CORPUS-FOLDER (with ham\\ and spam\\ of *.eml)\n");
        return 2;
    }
    const std::string corpus = argv[1];
    const corpus_halves halves = SplitCorpus(corpus);
    if (halves.train.empty() || halves.heldOut.empty()) {
        std::fprintf(stderr, "no messages under %s\\ham and %s\\spam\n", corpus.c_str(), corpus.c_str());
        return 1;
    }
    HMODULE dll = LoadLibraryA((ProgramFolder() + "\\skorvel.dll").c_str());
    if (!dll) {
        std::fprintf(stderr, "skorvel.dll does not load from %s\n", ProgramFolder().c_str());
        return 1;
    }
    auto startup = reinterpret_cast<daemon_startup_entry>(reinterpret_cast<void*>(GetProcAddress(dll, "STARTUP")));
    auto daemon = reinterpret_cast<daemon_job_entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DAEMON")));
    auto closedown =
        reinterpret_cast<daemon_closedown_entry>(reinterpret_cast<void*>(GetProcAddress(dll, "CLOSEDOWN")));
    if (!startup || !daemon || !closedown) {
        std::fprintf(stderr, "skorvel.dll lacks an entry\n");
        return 1;
    }

    // The installation: settings, data folder, mailboxes, and a queue
    // folder with every held-out job as the SMTP module queued it.
    base_dir = ScratchFolder("skorvel-daemon-bench");
    queue_dir = base_dir + "\\QUEUE";
    for (const char* sub : {"\\QUEUE", "\\DATA", "\\MAIL", "\\MAIL\\spam", "\\MAIL\\nospam", "\\MAIL\\info"})
        CreateDirectoryA((base_dir + sub).c_str(), nullptr);
    WriteFile(base_dir + "\\skorvel.ini", "[skorvel]\r\nEnabled=1\r\nSpamAddr=spam@test.example\r\nNoSpamAddr=nospam@test.example\r\nLogFile=" + base_dir +
                                              "\\skorvel.log\r\nbayDataDir=" + base_dir + "\\DATA\\\r\n");
    WriteFile(base_dir + "\\tolvane.ini", "[General]\r\nMAILQUEUE: " + queue_dir + "\r\n");
    TSkorvelSettings settings;
    settings.bayDataDir = base_dir + "\\DATA\\";
    const training_figures training = TrainTokenDatabase(settings, halves.train);

    std::vector<bench_job> jobs(halves.heldOut.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "MG%08u", static_cast<unsigned>(i));
        jobs[i].id = id;
        jobs[i].dataFile = queue_dir + "\\" + id + ".QDF";
        jobs[i].sender = "someone@far.example";
        jobs[i].recipient = "info@test.example";
        WriteFile(jobs[i].dataFile, kOutsideReceived + ReadFile(halves.heldOut[i].path));
    }

    services_table table{};
    table.size = SERVICES_TABLE_SIZE;
    table.major_version = SERVICES_MAJOR_VERSION;
    table.minor_version = SERVICES_MINOR_VERSION;
    table.get_core_variable = bench_core_variable;
    table.classify_address = classify_address;
    table.get_mailbox_path = mailbox_path;
    table.get_job_info = job_info_of;
    table.next_job_recipient = next_recipient;
    table.get_job_data_file_path = data_file_path;
    table.release_job_data_file = release_data_file;
    table.write_system_message = system_message;

    uint32_t flags = 0;
    daemon_record record{};
    startup(&table, &flags, &record, "");
    int taken = 0;
    const long long start = Now();
    for (auto& j : jobs)
        if (daemon(reinterpret_cast<job_record*>(&j), &table, "", "") != 0) ++taken;
    const double judging = SecondsSince(start);
    // The hostile shapes, one call each, with the memory sampled meanwhile.
    std::printf("10 MB messages, one DAEMON call each:\n");
    for (const hostile_shape& shape : hostile_shapes(10u << 20)) {
        bench_job j;
        j.id = "MGHOSTIL";
        j.dataFile = queue_dir + "\\MGHOSTIL.QDF";
        j.sender = "someone@far.example";
        j.recipient = "info@test.example";
        WriteFile(j.dataFile, shape.message);
        const std::size_t before = committed_bytes();
        std::atomic<bool> running{true};
        std::atomic<std::size_t> peak{before};
        std::thread sampler([&] {
            while (running) {
                const std::size_t now = committed_bytes();
                if (now > peak) peak = now;
                Sleep(1);
            }
        });
        const long long at = Now();
        daemon(reinterpret_cast<job_record*>(&j), &table, "", "");
        const double seconds = SecondsSince(at);
        running = false;
        sampler.join();
        std::printf("  %-28s %9zu bytes: %6.3f s, %5.2f x its size in memory (committed)\n", shape.name, shape.message.size(),
                    seconds, static_cast<double>(peak - before) / static_cast<double>(shape.message.size()));
    }
    closedown(&table, 0, &record, "");
    FreeLibrary(dll);

    verdicts v;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        v.Count(halves.heldOut[i].spam, JudgedProbability(ReadFile(jobs[i].dataFile)), settings.baySpamProb);
    std::printf("corpus: %s, trained on %u messages, %d ham and %d spam held out\n", corpus.c_str(),
                static_cast<unsigned>(halves.train.size()), v.ham, v.spam);
    training.Print();
    std::printf("DAEMON calls:    %8.1f jobs/s (%u jobs in %.2f s, %d deleted or deferred)\n", jobs.size() / judging,
                static_cast<unsigned>(jobs.size()), judging, taken);
    v.Print();
    std::printf("system messages: %ld\n", system_messages);
    std::vector<std::string> dataFiles;
    for (const auto& j : jobs) dataFiles.push_back(j.dataFile);
    PrintFloor(MeasurePlatformFloor(dataFiles, base_dir + "\\floor.log"), jobs.size() / judging);
    RemoveTree(base_dir);
    return 0;
}
