// What one pass of the 5-second status poll costs while many other programs
// run. The web and mail servers are watched as processes (copies of this
// program under a panel folder of its own), the database and FTP servers as
// services; each case runs with the given number of other processes
// (default 300) alive meanwhile.
//     status_poll_bench [other-process-count] [passes]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "panel/core/process/process_launch.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/server_control.h"
#include "panel/core/servers/service_status.h"

namespace {

// The groups show what the case says; nothing the poll finds changes them,
// so each pass does the same work.
class BenchHost : public panel::ServerHost {
public:
    // Takes the folder by value and moves it in. The given state is what GroupState answers for
    // web and mail.
    BenchHost(std::wstring folder, panel::ServerState process_groups)
        : folder_(std::move(folder)), process_groups_(process_groups) {}
    std::wstring GeneralSetting(const std::wstring& key) override {
        // Only these two keys answer "1", which puts the database and FTP servers in service mode;
        // any other key reads as "0".
        return key == L"mysql_service" || key == L"filezilla_service" ? L"1" : L"0";
    }
    void Konsole(const std::wstring&) override {}
    void Delay(int) override {}
    void ProcessMessages() override {}
    std::wstring Folder() override { return folder_; }
    panel::ServerState GroupState(panel::ServerId id) override {
        // The database and FTP groups report stopped in both cases, so only the web and mail state
        // differs between them.
        return id == panel::ServerId::Web || id == panel::ServerId::Mail ? process_groups_ : panel::ServerState::Stopped;
    }
    void ShowGroupState(panel::ServerId, panel::ServerState) override {}
    void SetGroupText(panel::ServerId, const std::wstring&) override {}

private:
    std::wstring folder_;
    panel::ServerState process_groups_;
};

// Milliseconds from the performance counter. The frequency is read once, on the first call. At
// 10,000,000 ticks a second, two readings 25,000 ticks apart differ by 2.5 ms.
double now_ms() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Times the whole loop and divides, so the cost of reading the clock is spread over the passes. It
// needs at least one pass.
template <typename Fn>
double mean_ms(int passes, Fn fn) {
    double start = now_ms();
    for (int i = 0; i < passes; ++i) fn();
    return (now_ms() - start) / passes;
}

// Starts image with --idle, which makes main sleep until it is terminated. The caller owns both
// returned handles and gives them to end(); a failed start returns an all-zero structure.
PROCESS_INFORMATION start_idle(const std::wstring& image) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a modifiable string.
    std::wstring cmd = panel::QuoteArgument(image) + L" --idle";
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
    return pi;
}

void end(PROCESS_INFORMATION& pi) {
    if (!pi.hProcess) return;
    TerminateProcess(pi.hProcess, 0);
    // TerminateProcess returns before the process is gone. The wait, at most 5 seconds, lets the
    // program file be released before main deletes it.
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Cleared handles make a second call return at once.
    pi = {};
}

void report(const std::wstring& folder, int others, int passes) {
    const std::wstring web = folder + L"Apache2\\bin\\httpd.exe";
    const std::wstring mail = folder + L"Tolvane\\tolvane.exe";
    {
        PROCESS_INFORMATION servers[] = {start_idle(web), start_idle(mail)};
        // Gives the two copies time to start before anything is timed.
        Sleep(500);
        BenchHost host(folder, panel::ServerState::Running);
        panel::ServerControl control(host);
        double pass = mean_ms(passes, [&] { control.Poll(); });
        std::printf("%4d other processes, web and mail running:  poll pass %.3f ms (%d process-list searches in %d passes)\n",
                    others, pass, control.watch().searches(), passes);
        // The copies must end here, because the next case measures with web and mail not running.
        for (PROCESS_INFORMATION& pi : servers) end(pi);
    }
    {
        Sleep(200);
        BenchHost host(folder, panel::ServerState::Stopped);
        panel::ServerControl control(host);
        double pass = mean_ms(passes, [&] { control.Poll(); });
        std::printf("%4d other processes, web and mail stopped:  poll pass %.3f ms (%d process-list searches in %d passes)\n",
                    others, pass, control.watch().searches(), passes);
    }
    // The two timings are function arguments, so their order of evaluation is not fixed. Each
    // times only its own loop, so either order will do.
    std::printf("%4d other processes: one service query %.3f ms, one full process-list search %.3f ms\n", others,
                mean_ms(passes, [] { panel::ServiceGetStatus(nullptr, L"MySQL"); }),
                mean_ms(passes, [&] { panel::IsProcessRunning(web, true); }));
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before everything else: the idle copies run this same main, and without the branch
    // each would run the benchmark and start copies itself.
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    const int others = argc > 1 ? std::atoi(argv[1]) : 300;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 200;

    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring image(self, n);

    // A panel folder with the two process-mode servers.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of two simultaneous runs apart. GetTempPathW's result
    // already ends in a backslash.
    const std::wstring folder = std::wstring(temp) + L"vantora-poll-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    // CreateDirectoryW makes only the last level of a path, so parents come before children; the
    // empty name is the folder itself.
    for (const wchar_t* sub : {L"", L"Apache2", L"Apache2\\bin", L"Tolvane"}) CreateDirectoryW((folder + sub).c_str(), nullptr);
    CopyFileW(image.c_str(), (folder + L"Apache2\\bin\\httpd.exe").c_str(), FALSE);
    CopyFileW(image.c_str(), (folder + L"Tolvane\\tolvane.exe").c_str(), FALSE);

    // A baseline with none of the extra processes; the system's own still run.
    report(folder, 0, passes);

    std::vector<PROCESS_INFORMATION> children;
    for (int i = 0; i < others; ++i) {
        PROCESS_INFORMATION pi = start_idle(image);
        // Stops at the first failed start. The report gets the number really started, so 300
        // requested and 120 started prints 120.
        if (!pi.hProcess) break;
        children.push_back(pi);
    }
    Sleep(1000);
    report(folder, static_cast<int>(children.size()), passes);

    for (PROCESS_INFORMATION& pi : children) end(pi);
    DeleteFileW((folder + L"Apache2\\bin\\httpd.exe").c_str());
    DeleteFileW((folder + L"Tolvane\\tolvane.exe").c_str());
    // RemoveDirectoryW removes only empty folders, so the order runs from the deepest one up.
    for (const wchar_t* sub : {L"Apache2\\bin", L"Apache2", L"Tolvane", L""}) RemoveDirectoryW((folder + sub).c_str());
    return 0;
}
