// One lock per routing stage, so that several workers route jobs at once
// but only one job at a time is in any one stage. A stage gives up its lock
// before the next one is taken.
#pragma once

enum routing_stage : int {
    STAGE_SENDER = 0,       // A: sender and global daemons
    STAGE_PREFILTER = 1,    // B: policy pre-filter
    STAGE_CONTENT = 2,      // C: content control
    STAGE_RULES = 3,        // D: global filtering rules
    STAGE_POSTFILTER = 4,   // E: policy post-filter
    STAGE_RECIPIENTS = 5,   // F
    STAGE_OUTGOING = 6,     // G: confirmations and the outgoing job
    STAGE_COUNT = 7,
};

void init_stage_locks();

struct stage_lock {
    explicit stage_lock(routing_stage stage);
    ~stage_lock();
    stage_lock(const stage_lock&) = delete;
    stage_lock& operator=(const stage_lock&) = delete;
    routing_stage held;
};
