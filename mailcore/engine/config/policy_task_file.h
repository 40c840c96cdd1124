// TASKS.TOL, the policy task list: "Task:" lines of eight comma-separated
// fields (name, flags, kind, command, result file, sentinel file, exception
// action, action parameter), texts quoted (a hand-written text may stand
// unquoted when it holds no comma).
#pragma once

#include "mailcore/engine/lists/dlist.h"

// Appends the file's tasks to the list (elements of policy_task); a line that
// is neither empty, a "#" comment nor a readable task is reported (core
// console and system messages) and skipped. 0 when the file cannot be
// opened, the list then unchanged.
int read_policy_task_file(const char* path, list_header* tasks);

// Replaces the file as a whole; on failure the old file stays as it was.
int write_policy_task_file(const char* path, const list_header* tasks);
