// One run of the mail robot over one message: what the command handlers
// share. A run reads a bounded number of the message's commands in order;
// each handler writes into the run's two reports or adds its answer to the
// run's one reply, and may stop the run. The reply goes to the envelope
// sender alone, once per message.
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
    std::string text;
    bool begun = false;
};

// Commands read from one message; the rest are answered with one note.
constexpr int kRobotCommandLimit = 50;
// The reply's body stays below this; an answer that would pass it is left
// out with a note.
constexpr size_t kRobotReplyLimit = 1024 * 1024;

struct robot_run {
    job_record* job = nullptr;
    std::string from;     // the From: address, where the replies go
    std::string to;       // the To: address, the replies' sender
    std::string subject;
    std::string envelope_sender;    // where the reply goes
    bool local_submission = false;  // the job was submitted on this machine
    std::string password;           // the last PASSWORD command's text
    // While a held command runs after its confirmation: the address that
    // confirmed it.
    std::string confirmed_for;
    FILE* log = nullptr;
    robot_report reports[2];
    std::string answers;             // the commands' answers, in order
    std::string answered;            // keys of the answers given, "\n"-separated
    bool confirmation_mailed = false;  // one confirmation request per message
    int result = 0;
    std::string failure;  // text of the last failure
    bool stopped = false;
    bool ended = false;
    bool quiet = false;
    std::string line;      // the command line, QUIET removed
    std::string word;      // its first word
    std::string argument;  // the rest, trimmed and unquoted
};

// Appends to a report, beginning it with its opening line on first use.
void robot_report_printf(robot_run& run, robot_report_kind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The command failed: the result becomes -1 and the run goes on.
void robot_fail(robot_run& run, const char* text);
// The command failed and ends the run.
void robot_stop(robot_run& run, const char* text);
// " Contact %.45s." for a list's first moderator, "" without one.
std::string robot_contact_text(const char* moderator);
// Adds the current command's answer (CR LF lines) to the reply, under the
// command line (passwords masked). The same command asked again in the
// message is answered once. False when the reply has no room left for it.
bool robot_answer(robot_run& run, const std::string& text);
// The lines of a text file as the answer; false when it cannot be read.
bool robot_answer_file(robot_run& run, const char* path);
// What a log or a confirmation request may show of a command line: never a
// password.
std::string robot_shown_line(const std::string& line);
// The From address speaks for itself: the message was submitted on this
// machine with that address as its envelope sender, or the address has
// just confirmed the command.
bool robot_from_is_proven(const robot_run& run);
// The reply, which goes to the envelope sender, reaches the From address
// (or the From address confirmed the command).
bool robot_reply_reaches_from(const robot_run& run);
// Holds the current command until the address confirms it (one request per
// message); the processed report says so. False when it was not held.
bool robot_hold_for_confirmation(robot_run& run, const std::string& address);
// Claims the message's one confirmation request; false (with a note in the
// report and the command failed) when it is taken.
bool robot_claim_confirmation(robot_run& run);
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
