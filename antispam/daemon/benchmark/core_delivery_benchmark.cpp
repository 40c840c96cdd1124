// The real core delivering a full queue, once without the daemon and once
// with skorvel.dll under [GLOBAL DAEMONS]: copies tolvane.exe, TOLVANE.DAT
// and skorvel.dll from beside this program into a scratch installation,
// queues every held-out message of the corpus as an Internet job to a local
// user (ham to one, spam to another, so the mailbox tells the class and no
// mark in the message can sway the verdict), starts "tolvane.exe -W", and
// times from its start until every message is delivered. Prints delivered
// messages per second for both runs, what the daemon costs, and the
// verdicts found in the delivered messages. The token
// database is trained on the other half first, as in skorvel_daemon_benchmark.
//
//   corpus.py OUTDIR --ham 2000 --spam 2000 --seed 1 --crlf
//   skorvel_core_benchmark.exe OUTDIR [MESSAGES]   (under Wine: Z:\path\to\OUTDIR)
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "antispam/daemon/benchmark/bench_corpus.h"

using namespace skorvel;
using namespace skorvel::bench;

namespace {

std::vector<std::string> files(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

struct run_result {
    bool finished = false;
    double seconds = 0;
    std::size_t delivered = 0;
    verdicts v;
};

void stop_core(PROCESS_INFORMATION& process) {
    std::string command = "taskkill /pid " + std::to_string(process.dwProcessId);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION kill{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &kill)) {
        WaitForSingleObject(kill.hProcess, 60000);
        CloseHandle(kill.hProcess);
        CloseHandle(kill.hThread);
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

run_result deliver(const std::vector<sample>& messages, const std::vector<sample>& training, bool withDaemon) {
    run_result result;
    const std::string root = ScratchFolder(withDaemon ? "core-bench-daemon" : "core-bench-plain");
    const std::string program = root + "\\prog", base = root + "\\base", queue = base + "\\QUEUE",
                      mail = base + "\\MAIL";
    for (const std::string& folder : {program, base, queue, mail, base + "\\SKDATA"})
        CreateDirectoryA(folder.c_str(), nullptr);
    for (const char* name : {"tolvane.exe", "TOLVANE.DAT"})
        CopyFileA((ProgramFolder() + "\\" + name).c_str(), (program + "\\" + name).c_str(), FALSE);
    std::string users;
    for (const char* user : {"info", "bob", "spam", "nospam"}) {
        CreateDirectoryA((mail + "\\" + user).c_str(), nullptr);
        users += std::string("U;") + user + ";" + user + "\n";
    }
    WriteFile(mail + "\\ZEPHML.USR", users);
    WriteFile(base + "\\TOLVANE.INI", "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + queue +
                                          "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nLOGFILE: " +
                                          base + "\\JOBS.LOG\r\n\r\n[Domains]\r\n*: test.example\r\n");
    TSkorvelSettings settings;
    if (withDaemon) {
        // The core loads the daemons DAEMON.INI names from its base directory.
        CopyFileA((ProgramFolder() + "\\skorvel.dll").c_str(), (base + "\\skorvel.dll").c_str(), FALSE);
        WriteFile(base + "\\DAEMON.INI", "[GLOBAL DAEMONS]\r\nskorvel = skorvel.dll\r\n");
        WriteFile(base + "\\skorvel.ini", "[skorvel]\r\nEnabled=1\r\nSpamAddr=spam@test.example\r\nNoSpamAddr=nospam@test.example\r\nLogFile=" + base +
                                              "\\skorvel.log\r\nbayDataDir=" + base + "\\SKDATA\\\r\n");
        settings.bayDataDir = base + "\\SKDATA\\";
        TrainTokenDatabase(settings, training);
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "MG%06u", static_cast<unsigned>(i));
        WriteFile(queue + "\\" + stem + ".QCF",
                  std::string("ST: R 000101000000 00 000001 000000 000000\r\nFR: someone@far.example\r\nDF: ") + stem +
                      ".QDF\r\nFL: 0\r\nOS: 260101000000\r\nBA: " + (messages[i].spam ? "bob" : "info") +
                      "@test.example\r\nES: R 000101000000\r\n"
                      "RI: 000.000.000.000 000.000.000.000 000.000.000.000 000.000.000.000\r\n"
                      "DI: --------.---\r\nEA:\r\n");
        WriteFile(queue + "\\" + stem + ".QDF", kOutsideReceived + ReadFile(messages[i].path));
    }

    std::string command = "\"" + program + "\\tolvane.exe\" -W -D \"" + base + "\"";
    // The core's console lines go to a file beside the base folder.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA((root + "\\console.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const long long start = Now();
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (!started) {
        std::fprintf(stderr, "tolvane.exe does not start from %s\n", program.c_str());
        return result;
    }
    // The run ends when every message is in its mailbox (the core may
    // remove the queue's control files only at the end of a pass); a core
    // that delivers nothing for a minute ends it too.
    auto delivered = [&] { return files(mail + "\\info\\*.CNM").size() + files(mail + "\\bob\\*.CNM").size(); };
    std::size_t done = 0, lastDone = 0;
    long long lastChange = Now();
    while (done < messages.size() && SecondsSince(lastChange) < 60) {
        Sleep(50);
        done = delivered();
        if (done != lastDone) {
            lastDone = done;
            lastChange = Now();
        }
    }
    result.seconds = SecondsSince(start);
    result.finished = done == messages.size();
    stop_core(process);

    for (const bool spam : {false, true}) {
        const std::string box = mail + (spam ? "\\bob\\" : "\\info\\");
        for (const std::string& name : files(box + "*.CNM")) {
            ++result.delivered;
            if (withDaemon) result.v.Count(spam, JudgedProbability(ReadFile(box + name)), settings.baySpamProb);
        }
    }
    RemoveTree(root);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skorvel_core_benchmark CORPUS-FOLDER [MESSAGES]\n");
        return 2;
    }
    const corpus_halves halves = SplitCorpus(argv[1]);
    std::vector<sample> messages = halves.heldOut;
    if (argc > 2) messages.resize(std::min<std::size_t>(messages.size(), std::strtoul(argv[2], nullptr, 10)));
    if (messages.empty()) {
        std::fprintf(stderr, "no messages under %s\\ham and %s\\spam\n", argv[1], argv[1]);
        return 1;
    }
    const run_result plain = deliver(messages, halves.train, false);
    const run_result judged = deliver(messages, halves.train, true);
    std::printf("corpus: %s, %u held-out messages queued, each run from the core's start to the last delivery\n",
                argv[1], static_cast<unsigned>(messages.size()));
    for (const auto* r : {&plain, &judged})
        std::printf("%s %8.1f delivered messages/s (%u delivered in %.2f s%s)\n",
                    r == &plain ? "without the daemon:" : "with skorvel.dll:  ", r->delivered / r->seconds,
                    static_cast<unsigned>(r->delivered), r->seconds, r->finished ? "" : ", NOT all delivered");
    if (plain.delivered && judged.delivered)
        std::printf("the daemon costs %.1f %% of the delivery rate\n",
                    100.0 * (1.0 - (judged.delivered / judged.seconds) / (plain.delivered / plain.seconds)));
    judged.v.Print();
    return plain.finished && judged.finished ? 0 : 1;
}
