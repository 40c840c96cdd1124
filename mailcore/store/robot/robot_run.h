// One run of the mail robot over one message: what the command handlers
// share. A run reads the message's commands in order; each handler reports
// into the run's two reports or mails its own reply, and may stop the run.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

struct job_record;

enum robot_report_kind : int {
    REPORT_ERRORS = 0,     // "...encountered errors processing your request"
    REPORT_PROCESSED = 1,  // "...processed your commands as follows"
};

struct robot_report {
    std::string path;
    FILE* file = nullptr;
    bool failed = false;  // could not be created: skipped silently
};

struct robot_run {
    job_record* job = nullptr;
    std::string from;     // the From: address, where the replies go
    std::string to;       // the To: address, the replies' sender
    std::string subject;
    std::string envelope_sender;
    bool local_submission = false;  // the job was submitted on this machine
    std::string password;           // the last PASSWORD command's text
    // While a held command runs after its confirmation: the address that
    // confirmed it.
    std::string confirmed_for;
    FILE* log = nullptr;
    robot_report reports[2];
    int result = 0;
    std::string failure;  // text of the last failure
    bool stopped = false;
    bool ended = false;
    bool quiet = false;
    std::string line;      // the command line, QUIET removed
    std::string word;      // its first word
    std::string argument;  // the rest, trimmed and unquoted
};

// Appends to a report, creating it with its opening line on first use.
void robot_report_printf(robot_run& run, robot_report_kind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The command failed: the result becomes -1 and the run goes on.
void robot_fail(robot_run& run, const char* text);
// The command failed and ends the run.
void robot_stop(robot_run& run, const char* text);
// " Contact %.45s." for a list's first moderator, "" without one.
std::string robot_contact_text(const char* moderator);
// The reply's From: the message's To address, else the robot.
const char* robot_reply_sender(const robot_run& run);
// Runs one command line (the table's first entry that is a prefix of it).
// 0 when no command matches.
int robot_run_command(robot_run& run, const std::string& line);

// The handlers, by file.
void robot_help(robot_run& run);
void robot_refcard(robot_run& run);
void robot_lookup(robot_run& run);
void robot_bounce(robot_run& run);
void robot_send(robot_run& run, const char* file_name);
void robot_verify(robot_run& run);
void robot_notify(robot_run& run);
void robot_remail(robot_run& run);
void robot_finger(robot_run& run);
void robot_killfile(robot_run& run);
void robot_reload(robot_run& run);

void robot_subscription(robot_run& run, bool subscribe);
void robot_moderator_change(robot_run& run, bool add);
void robot_enumerate(robot_run& run);
void robot_list_lists(robot_run& run);
void robot_set_options(robot_run& run, bool moderator);
void robot_status(robot_run& run, bool moderator);
void robot_confirm(robot_run& run);
