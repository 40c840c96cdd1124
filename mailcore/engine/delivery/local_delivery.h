// Local delivery of a job's message to one local target: a [Groups] name,
// the mail robot, a VERP address, a mailing list, a special target
// ("file:", "tfile:", "daemon:", "filter:", "public:"), a noticeboard, or a
// user's mailbox, where it becomes one new-mail file (*.CNM). Callable for
// one job and one recipient; the job is open and claimed by the caller.
#pragma once

#include "mailcore/engine/queue/job_record.h"

enum delivery_result : int {
    DELIVERED = 0,
    DELIVERED_RECEIPT_ASKED = 1,  // the message had a Return-Receipt-To: line
    DELIVERED_ANONYMOUS = 2,
    DELIVERY_DUPLICATE = 4,
    DELIVERY_FAILED = -1,    // permanent, error text set
    DELIVERY_DEFERRED = -2,  // transient, error text set
};

constexpr int kDeliveryErrorSize = 256;

// The targets other units handle. Start-up sets every member and refuses to
// run with one left null (road_hook_missing); a null member seen anyway
// makes its kind of target wait in the queue (-2 with an error text)
// instead of losing the message.
struct delivery_hooks {
    // Mail robot; negative is a failure (error_out set).
    int (*robot_process)(job_record* job, char* error_out, char* buffer, int size);
    // 1 when the message was a VERP bounce and has been counted.
    int (*handle_verp_bounce)(job_record* job, const char* target, const char* envelope);
    int (*distribute_to_list)(job_record* job, const char* list_name, char* error_out);
    // 0 could not run, -2 transient, other values delivered.
    int (*run_address_daemon)(job_record* job, const char* daemon, const char* address);
    // -1 a mailing list was busy (the delivery waits), other values delivered.
    int (*run_filter_rule_set)(job_record* job, const char* rule_set);
    int (*deliver_to_noticeboard)(job_record* job, const char* target, char* error_out);
    void (*send_autoreply)(job_record* job, const char* user, const char* directory);
    // The job log file: kind letter, job, sender or user, text.
    void (*write_log_entry)(char kind, job_record* job, const char* who, const char* text);
    // Progress lines for the console item the worker hands in.
    void (*console_print)(void* console, const char* text);
};
void set_delivery_hooks(const delivery_hooks& hooks);
const delivery_hooks& current_delivery_hooks();

int deliver_local_or_group(job_record* job, const char* target, const char* host, char* error_out,
                           const char* job_address, const char* envelope, void* console);
int deliver_local(job_record* job, const char* target, const char* host, char* error_out, const char* job_address,
                  const char* envelope, void* console);
