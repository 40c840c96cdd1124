// Policies: outside programs (virus scanners, content checkers) run over
// every queued message, once for the whole message or once per MIME part,
// before the content filters (prefilter) or after the global rules
// (postfilter). A program reports a problem by its exit code or by leaving
// a report file; the task's exception action then ends the job.
#pragma once

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/queue/job_record.h"

constexpr int kTaskTimeLimitMs = 60000;

// phase 1 prefilter, 0 postfilter. 1 continue routing; -1 an exception was
// handled and the job is to end; 0 the message could not be copied
// (routing continues).
int run_policy_tasks(job_record* job, const list_header* tasks, int phase);

// The task's files: work_file is the one a sentinel task deletes when done,
// report_file the one it leaves when it found a problem (an empty field of
// the task takes a new temporary name).
// 1 passed, -1 exception handled, 0 could not run or timed out. The time
// limit is kTaskTimeLimitMs in routing.
int run_policy_task(const policy_task* task, const char* examined_file, const char* message_file, job_record* job,
                    const job_info* info, const char* part_name, int time_limit_ms = kTaskTimeLimitMs);

// "~" codes of a task command: ~A the message file, ~X the file examined,
// ~S the work file, ~R the report file, ~F the part name and ~Z its
// extension (reduced to letters, digits, ".", "_" and "-": a part name comes
// from the message and must not add to the command line), ~D ~M ~Y ~W the
// day, month, year and week as two digits, "~~" one "~", "~" and a digit
// kept. 1, or 0 when the result does not fit (out emptied).
int expand_task_command(char* out, int size, const char* command_template, const char* work_file,
                        const char* report_file, const char* examined_file, const char* message_file,
                        const char* part_name);

// A part name as it may appear on a command line: every character other
// than A-Z, a-z, 0-9, ".", "_" and "-" becomes "_", and so does a "-" that
// would begin it (a program reads such an argument as an option); "-" for
// an empty name.
void reduce_part_name(char* out, int size, const char* name);

// Starts the command and waits up to the limit for it to end; the program
// and every process it started run in one job object, so a program still
// running at the limit is ended with its whole tree. 1 ended (exit code in
// exit_code), 0 timed out (ended), -1 could not start. With sentinel set,
// the wait also ends (1, exit code 0) once that file no longer exists.
int run_task_process(const char* command, int time_limit_ms, const char* sentinel, unsigned long* exit_code);

// The task's exception action for one job (forward, return, delete, save).
// The job (may be null) feeds the notice template's message codes.
void handle_policy_exception(const policy_task* task, const char* message_file, const char* report_file,
                             job_record* job, const job_info* info, const char* part_name);
