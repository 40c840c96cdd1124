// The in-memory queue job and the job information record handed to
// separately built protocol modules and daemons. Modules see a job_record
// only as an opaque handle.
#pragma once

#include <cstdint>

#include "mailcore/engine/dates/packed_date.h"
#include "sdk/tolvane_module.h"

struct queue_stream;

// job_flags, its JF_ bits and job_info belong to the interface for loaded
// code (sdk/tolvane_module.h).

// job_record.status bits
enum : uint32_t {
    JOB_NEW = 0x001,               // created by this process, not yet closed
    JOB_NEXT_ATTEMPT_SET = 0x002,  // next attempt computed during this opening
    JOB_DELETED = 0x004,
    JOB_CLAIMED = 0x200,
    JOB_CONTROL_OPEN = 0x400,  // reported by get_job_status only
};

enum job_state : int32_t { JOB_COMPLETE = 0, JOB_FAILED = 1, JOB_READY = 2 };

enum recipient_state : int32_t {
    RCPT_COMPLETE = 0,
    RCPT_FAILED = 1,
    RCPT_READY = 2,
    RCPT_PENDING = 3,
    RCPT_TRANSIENT = 4,
};

enum queue_type : int32_t { QUEUE_CORE = 0, QUEUE_OUTGOING = 1, QUEUE_BOTH = 2 };

constexpr int JOB_NAME_SIZE = 20;

struct job_record {
    uint32_t status;
    int32_t queue_type;
    int32_t state;
    job_flags flags;
    int32_t recipients;
    int32_t completed;
    int32_t retries;
    int32_t failed;
    queue_stream* control;  // null while not open
    queue_stream* data;
    char control_name[JOB_NAME_SIZE];
    char data_name[JOB_NAME_SIZE];
    char diag_name[JOB_NAME_SIZE];
    char* sender;  // owned copy while the job is open
    packed_date next_attempt;
    uint32_t message_size;
    uint32_t bytes_read;
    int32_t flags_pos;  // -1 when unknown
    int32_t block_pos;  // current recipient's BA: line, -1 when none
    char* recipient;    // owned copy of the current recipient address
    char addresses[4][RCPT_ADDRESS_SIZE];
    int32_t addresses_pos;
    int32_t recipient_state;
    packed_date recipient_date;
    int32_t state_pos;
    char recipient_diag[JOB_NAME_SIZE];
    int32_t diag_pos;
    packed_date submitted;
    uint32_t owner_thread;  // 0 when not claimed
    // 1 while a created job's control file still has its temporary .QCL name.
    int32_t temporary_control;
};
