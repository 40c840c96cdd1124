// The in-memory queue job and the job information record handed to
// separately built protocol modules and daemons. Modules see a job_record
// only as an opaque handle.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/dates/packed_date.h"

struct queue_stream;

typedef uint32_t job_flags;

// job_flags bits (the FL: value of a control file)
enum : uint32_t {
    JF_MESSAGE_FLAGS = 0x020F,  // passed through to the delivered new-mail file
    JF_NOFILTER = 0x0100,
    JF_POLICIES_DONE = 0x0400,
    JF_LOCAL = 0x0800,
    JF_LIST_PROBE = 0x1000,
    JF_DSN1_SENT = 0x2000,
    JF_DSN2_SENT = 0x4000,
    JF_DSN3_SENT = 0x8000,
    JF_POP3_FETCHED = 0x10000,
};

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
constexpr int RCPT_ADDRESS_SIZE = 16;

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

#pragma pack(push, 1)
struct job_info {
    uint32_t caller_word;  // left as the caller set it
    uint8_t job_state;
    job_flags flags;  // filled by get_job_info only
    uint8_t recipient_state;
    char* sender;
    char* recipient;
    uint32_t message_size;
    uint32_t bytes_read;  // filled by get_job_info only
    uint32_t recipients;
    uint32_t failed;
    uint32_t retries;
    char addresses[4][RCPT_ADDRESS_SIZE];
    char job_id[20];
    uint8_t unused[2];
};
#pragma pack(pop)

ASSERT_RECORD_SIZE(job_info, 124);
ASSERT_RECORD_OFFSET(job_info, job_state, 4);
ASSERT_RECORD_OFFSET(job_info, flags, 5);
ASSERT_RECORD_OFFSET(job_info, recipient_state, 9);
ASSERT_RECORD_OFFSET(job_info, sender, 10);
ASSERT_RECORD_OFFSET(job_info, recipient, 14);
ASSERT_RECORD_OFFSET(job_info, message_size, 18);
ASSERT_RECORD_OFFSET(job_info, bytes_read, 22);
ASSERT_RECORD_OFFSET(job_info, recipients, 26);
ASSERT_RECORD_OFFSET(job_info, failed, 30);
ASSERT_RECORD_OFFSET(job_info, retries, 34);
ASSERT_RECORD_OFFSET(job_info, addresses, 38);
ASSERT_RECORD_OFFSET(job_info, job_id, 102);
