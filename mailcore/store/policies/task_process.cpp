#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "mailcore/store/policies/policy_runner.h"

namespace {

constexpr DWORD kPollMs = 100;

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// A job object that ends every process in it when its last handle closes.
HANDLE make_task_job() {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

}  // namespace

int run_task_process(const char* command, int time_limit_ms, const char* sentinel, unsigned long* exit_code) {
    std::vector<char> line(command, command + std::strlen(command) + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION process{};
    HANDLE job = make_task_job();
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process)) {
        if (job) CloseHandle(job);
        return -1;
    }
    bool in_job = job && AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    int result = 0;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD waited = WaitForSingleObject(process.hProcess, kPollMs);
        if (waited == WAIT_OBJECT_0 && !sentinel) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            *exit_code = code;
            result = 1;
            break;
        }
        if (sentinel && !exists(sentinel)) {
            *exit_code = 0;
            result = 1;
            break;
        }
        if (waited == WAIT_FAILED) break;
        if (GetTickCount() - start >= static_cast<DWORD>(time_limit_ms)) break;
    }
    if (result == 0) {
        // Timed out: the program and whatever it started end now, so no
        // scanner keeps running on a file that is about to go.
        if (in_job) {
            TerminateJobObject(job, 1);
        } else {
            TerminateProcess(process.hProcess, 1);
        }
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    // A sentinel task may leave helpers running after it gave its answer;
    // closing the job ends them too.
    if (job) CloseHandle(job);
    return result;
}
