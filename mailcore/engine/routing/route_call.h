// State of one route_job call, shared by its stages.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_set>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/queue/job_record.h"

constexpr int ROUTE_SENDER_SIZE = 512;
constexpr int ROUTE_ADDRESS_SIZE = 768;
constexpr int ROUTE_USER_SIZE = 1024;
constexpr int ROUTE_HOST_SIZE = 128;

constexpr const char* LOOP_DETECTED_TEXT = "Message loop detected - message discarded.";

struct outgoing_recipient {
    int32_t block;  // the recipient's block in the routed job
    char address[ROUTE_ADDRESS_SIZE];
};

struct route_call {
    job_record* job;
    void* console;
    char job_id[20];
    char sender[ROUTE_SENDER_SIZE];
    int sender_class;
    char sender_user[ROUTE_USER_SIZE];
    char sender_host[ROUTE_HOST_SIZE];
    job_record* outgoing;       // made on the first non-local recipient
    // Recipients handled in this call, as given and as resolved (upper-cased),
    // so that spellings of one mailbox deliver once.
    std::unordered_set<std::string> handled;
    char confirm_path[260];     // the confirmation list, empty until needed
    FILE* confirm_list;
    list_header outgoing_blocks;  // outgoing_recipient
    int received_lines;           // "Received:" lines of the message, -1 until counted
    bool loop_counted;
};

enum : uint16_t { ALLOC_ROUTE_BLOCKS = 9221 };

// Stage F: every ready recipient.
void route_recipients(route_call* call);
// Stage G: confirmations and the outgoing job.
void finish_outgoing(route_call* call);

// Progress lines for the worker's console item.
void route_print(route_call* call, const char* format, ...) __attribute__((format(printf, 2, 3)));
