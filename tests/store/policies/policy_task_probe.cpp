// A policy task program of our own, told by its first argument what to do:
//   exit N                 ends with exit code N
//   args FILE              appends its whole command line to FILE, exit 0
//   tree FILE              starts a second copy that sleeps forever, writes
//                          both process ids to FILE and sleeps forever too
//   sleep                  sleeps forever
//   sentinel WORK [REPORT] writes REPORT (when given), then deletes WORK
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "args" && argc > 2) {
        FILE* file = std::fopen(argv[2], "ab");
        if (!file) return 3;
        std::fprintf(file, "%s\n", GetCommandLineA());
        std::fclose(file);
        return 0;
    }
    if (mode == "sleep") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "tree" && argc > 2) {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        std::string line = std::string("\"") + self + "\" sleep";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
            return 4;
        FILE* file = std::fopen(argv[2], "wb");
        if (file) {
            std::fprintf(file, "%lu %lu\n", GetCurrentProcessId(), child.dwProcessId);
            std::fclose(file);
        }
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "sentinel" && argc > 2) {
        if (argc > 3) {
            FILE* report = std::fopen(argv[3], "wb");
            if (report) {
                std::fputs("found something\r\n", report);
                std::fclose(report);
            }
        }
        DeleteFileA(argv[2]);
        return 0;
    }
    return 2;
}
