// What routing calls in other units: address classification and aliases,
// local delivery, the global daemons, policies, content control, the
// filtering rules and notifications. Start-up installs the units that
// exist; a member left null is a stage with nothing configured (it passes
// every job), except those named below.
#pragma once

#include <cstdint>

#include "mailcore/engine/queue/job_record.h"

struct routing_hooks {
    // Null: every address is non-local. user_out 1024 bytes, host_out 128.
    int (*classify_address)(const char* address, char* user_out, char* host_out);
    // 1 found (value_out 181 bytes at least), 0 none, -255 busy.
    int (*lookup_alias)(char* value_out, const char* address);
    // 0 delivered, bits 1/2/4 delivered with a receipt asked for, anonymously
    // or suppressed as a duplicate, -1 failed, -2 try later (error_out 256
    // bytes). Null: local recipients wait in the queue.
    int (*deliver_local_or_group)(job_record* job, const char* target, const char* host,
                                  char* error_out, const char* job_address, const char* envelope,
                                  void* console);
    // The bare address of an address text; 1, or 0 when there is none. Null:
    // the text between "<" and ">", else its first word.
    int (*extract_address)(char* out, const char* text, int size);
    // The value of a header field of the job's message with its
    // continuation lines, "" when absent (out has size bytes). Null: none.
    void (*find_job_header)(job_record* job, const char* name, char* out, int size);
    // Highest result of the global daemons: 1 delete, 2 defer.
    int (*run_global_daemons)(job_record* job);
    int (*policy_tasks_exist)();
    // phase 1 before the rules, 0 after; negative: the job is killed.
    int (*run_policy_tasks)(job_record* job, int phase);
    // 1: the job is killed.
    int (*apply_content_control)(job_record* job);
    // 1: the job is killed; -1: it waits and is routed again later.
    int (*run_global_rules)(job_record* job);
    // 1: the outgoing job is dropped; -1: it goes out unfiltered.
    int (*run_outgoing_rules)(job_record* job);
    // The confirmation notice to the sender with the report file.
    void (*send_confirmation)(job_record* job, const char* sender, int sender_class,
                              const char* report_path, void* console);
    // Per-user sending statistics (STATFLAGS 0x08).
    void (*count_user_sending)(const char* user, uint32_t message_size);
};

void set_routing_hooks(const routing_hooks& hooks);
const routing_hooks& current_routing_hooks();
