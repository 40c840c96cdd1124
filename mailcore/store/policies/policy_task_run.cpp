// One policy task over one file: judged by its exit code, or by the work
// file it deletes when done and the report file it leaves on a problem.
#include <windows.h>

#include <cstdio>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/policies/policy_runner.h"

namespace {

// The given path, or a new temporary name when the field is empty.
bool take_path(char* out, const char* field) {
    if (field && *field) {
        std::snprintf(out, MAX_PATH, "%s", field);
        return true;
    }
    return make_temp_file_name(out, MAX_PATH) != 0;
}

bool create_empty(const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int run_policy_task(const policy_task* task, const char* examined_file, const char* message_file, job_record* job,
                    const job_info* info, const char* part_name, int time_limit_ms) {
    if (task->kind != TASK_BY_EXIT_CODE && task->kind != TASK_BY_SENTINEL_FILE) return 0;
    // The fifth field of a task is the work file, the sixth its report file.
    char work[MAX_PATH], report[MAX_PATH];
    if (!take_path(work, task->result_file) || !create_empty(work)) return 0;
    if (!take_path(report, task->sentinel_file)) {
        DeleteFileA(work);
        return 0;
    }
    char command[1024];
    if (!expand_task_command(command, sizeof command, task->command, work, report, examined_file, message_file,
                             part_name)) {
        DeleteFileA(work);
        return 0;
    }
    unsigned long code = 0;
    int ran = run_task_process(command, time_limit_ms, task->kind == TASK_BY_SENTINEL_FILE ? work : nullptr, &code);
    if (ran < 0) {
        DeleteFileA(work);
        return 0;
    }
    int result = 0;
    if (ran > 0) {
        bool problem = task->kind == TASK_BY_EXIT_CODE ? code != 0 : exists(report);
        if (problem) handle_policy_exception(task, message_file, report, job, info, part_name);
        result = problem ? -1 : 1;
    }
    DeleteFileA(work);
    DeleteFileA(report);
    return result;
}
