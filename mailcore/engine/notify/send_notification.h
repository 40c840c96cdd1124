// The notices the core sends itself: failure notices, delivery
// confirmations, the postmaster's report and delay warnings. Every notice is
// a new queue job marked JF_NOFILTER, so rules, daemons and autoreplies leave
// it alone, and none goes to an address the loop guard refuses.
#pragma once

#include <cstdio>

#include "mailcore/engine/queue/job_record.h"

enum notice_flags : int {
    NOTICE_CORE_QUEUE = 0x01,        // routed like any message (else the outgoing queue)
    NOTICE_COPY_POSTMASTER = 0x02,   // also to "Postmaster" when ZF_NOTIFY is set
    NOTICE_ATTACH_ORIGINAL = 0x100,  // the job's message goes with it as message/rfc822
};

// Expands the template (notice codes) for the recipient and sends it. A
// template that brings its own header lines is the whole notice; any other
// becomes the text of a message built with the subject given, the job's
// message attached when asked. The report stream is closed and the report
// file deleted in every case; the job's data position is kept. console is
// the worker's output block, or null for the core's output. Returns
// NOTICE_SENT, NOTICE_NOT_DUE (no one may be told) or NOTICE_NOT_SENT (no
// usable template, or the notice could not be queued).
enum notice_result : int { NOTICE_NOT_SENT = 0, NOTICE_SENT = 1, NOTICE_NOT_DUE = 2 };
int send_notification(FILE* report_stream, const char* report_path, job_record* job, const char* recipient,
                       int flags, const char* template_path, const char* sender, const char* extra, void* console,
                       const char* subject);

// Failure notices for the job's failed recipients (with all_unfinished, for
// every recipient not complete) to its envelope sender, and the postmaster's
// report with ZF_NOTIFY. 1 when the job may go (told, or no one to tell); 0
// when the sender could not be told (no usable FAILFILE template, or the
// notice could not be queued), so that the job is kept.
int send_failure_notices(job_record* job, int all_unfinished);

// The postmaster's report of a failed delivery (only with ZF_NOTIFY): the
// reason, or the lines of the report file, and the job's message attached.
void notify_postmaster(job_record* job, const char* reason, const char* report_path);

// The delay warning of the level (1 to 3) for a job waiting in the queue:
// 1 done (sent, or none is due to this sender), 0 to be tried again.
int send_delay_warning(job_record* job, int level);

// The delivery confirmation (CONFIRMFILE) to the sender with the list of
// confirmed recipients.
void send_confirmation(job_record* job, const char* sender, int sender_class, const char* report_path,
                       void* console);
