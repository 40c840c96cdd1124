// Automatic replies: after a message is stored in a mailbox (or public
// folder) whose directory holds a reply text, its sender is answered, at
// most once per sender in each 48-hour period. Lists, bulk and automatic
// mail, notices and mail from empty senders are never answered.
//
// Files of the mailbox directory:
//   AREPLY.CFG  rules choosing the reply file by date and time
//   AREPLY.ZF   the plain reply text, used when AREPLY.CFG does not exist
//   AREPLY.KFS  addresses never to answer, one per line
//   AREPLY.KFL  addresses answered in this period; its first line holds the
//               period's start, so that the period survives a copy or a
//               restore of the file
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "mailcore/engine/queue/job_record.h"

constexpr int kAutoreplyPeriodSeconds = 172800;
constexpr int kAutoreplyFileSize = 128;
constexpr int kReplyAddressSize = 257;

// One line of AREPLY.CFG: kind, then (by kind) the fields below, the times
// hhmm, the dates yyyymmdd, the file and an optional template flag.
//   0 start, end, file                      always
//   1 weekday, start, end, file             weekday 0 Sunday - 6 Saturday
//   2 weekday, occurrence, start, end, file its n-th weekday in the month
//   3 month, start, end, file               month 1 - 12
//   4 first, last, start, end, file         first <= today <= last
struct autoreply_rule {
    int32_t kind;
    int32_t weekday, occurrence, month;
    int32_t first_date, last_date;
    int32_t start, end;
    char file[kAutoreplyFileSize];
    int32_t is_template;
};

// The next rule of the stream (empty, "#", ";" and "*" lines and lines that
// cannot be rules are skipped): 1, or 0 at the end.
int read_autoreply_rule(FILE* stream, autoreply_rule* rule_out);

// 1 when the rule applies at the local time given.
int autoreply_rule_applies(const autoreply_rule& rule, const SYSTEMTIME& now);

// The reply file that applies now: 0 none, 1 plain text, 2 template. A file
// name in a rule names a file of the mailbox directory only: a name with a
// path or a drive is refused (the rule is passed over).
int find_autoreply_text(const char* directory, char* path_out, size_t size);
int find_autoreply_text_at(const char* directory, char* path_out, size_t size, const SYSTEMTIME& now);

// 1 when a line of the file equals the address (ignoring case); otherwise,
// with add, appends it ("%.126s") and returns 0.
int address_in_list_file(const char* address, const char* path, int add);

// The loop guard of every automatic answer (autoreplies, file-target
// replies): never to a notice or a message the core made (JF_NOFILTER), an
// empty or automatic envelope sender, a list, bulk or automatic message, or
// a reply address that is a robot, list server, postmaster or mailer
// daemon. 1 with the bare reply address (Reply-To:, else From:) in
// reply_to_out (kReplyAddressSize bytes), else 0.
int may_answer_automatically(job_record* job, char* reply_to_out);

// 1 with the reply address in reply_to_out (kReplyAddressSize bytes) when
// the message may be answered now; the address is then recorded as answered.
int should_autoreply(job_record* job, const char* directory, char* reply_to_out);
int should_autoreply_at(job_record* job, const char* directory, char* reply_to_out, int64_t now);

// Sends the reply when one applies: 1 when a reply was submitted. user is
// the mailbox's user, job_address the address as the job gives it (null:
// user@MYNAME).
int send_autoreply(job_record* job, const char* directory, const char* user, const char* job_address);
