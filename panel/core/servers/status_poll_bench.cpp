// What one pass of the 5-second status poll costs while many other programs
// run: two servers watched as services, two as processes, with the given
// number of other processes (default 300) alive meanwhile.
//     status_poll_bench [other-process-count] [passes]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "panel/core/process/process_launch.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/server_control.h"
#include "panel/core/servers/service_status.h"

namespace {

// Every group stays as it is, so each pass does the same work.
class BenchHost : public panel::ServerHost {
public:
    std::wstring GeneralSetting(const std::wstring& key) override {
        return key == L"mysql_service" || key == L"filezilla_service" ? L"1" : L"0";
    }
    void Konsole(const std::wstring&) override {}
    void Delay(int) override {}
    void ProcessMessages() override {}
    std::wstring Folder() override { return L"C:\\vantora-bench\\"; }
    panel::ServerState GroupState(panel::ServerId id) override {
        return id == panel::ServerId::Web || id == panel::ServerId::Mail ? panel::ServerState::Running
                                                                         : panel::ServerState::Stopped;
    }
    void ShowGroupState(panel::ServerId, panel::ServerState) override {}
    void SetGroupText(panel::ServerId, const std::wstring&) override {}
};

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

template <typename Fn>
double mean_ms(int passes, Fn fn) {
    double start = now_ms();
    for (int i = 0; i < passes; ++i) fn();
    return (now_ms() - start) / passes;
}

void report(const char* what, int others, int passes) {
    BenchHost host;
    panel::ServerControl control(host);
    std::printf("%-28s %5d other processes: poll pass %.3f ms, service query %.3f ms, process search %.3f ms\n", what,
                others, mean_ms(passes, [&] { control.Poll(); }),
                mean_ms(passes, [] { panel::ServiceGetStatus(nullptr, L"MySQL"); }),
                mean_ms(passes, [] { panel::IsProcessRunning(L"C:\\vantora-bench\\Apache2\\bin\\httpd.exe", true); }));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    const int others = argc > 1 ? std::atoi(argv[1]) : 300;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 200;

    report("before starting others:", 0, passes);

    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring image(self, n);
    const std::wstring idle = panel::QuoteArgument(image) + L" --idle";
    std::vector<PROCESS_INFORMATION> children;
    for (int i = 0; i < others; ++i) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::wstring cmd = idle;
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) break;
        children.push_back(pi);
    }
    Sleep(1000);
    report("with the others running:", static_cast<int>(children.size()), passes);

    for (PROCESS_INFORMATION& pi : children) {
        TerminateProcess(pi.hProcess, 0);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return 0;
}
