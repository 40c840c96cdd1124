// The core's own sections of the statistics store and the 25 counters of its
// first section. Routing and delivery raise them by their number (the
// counter's key in the section); the statistics window and reports read them
// from the store.
#pragma once

#include <cstdint>

enum core_counter_id : int {
    CTR_PROCESSED = 1000,
    CTR_UNDELIVERABLE_LOCAL = 1001,
    CTR_DELIVERED_LOCALLY = 1002,
    CTR_ROUTED_OFF_SERVER = 1003,
    CTR_TO_POSTMASTER = 1004,
    CTR_KILLED_BY_DAEMONS = 1005,
    CTR_DEFERRED_BY_DAEMONS = 1006,
    CTR_INVALID_FROM = 1007,
    CTR_INVALID_LOCAL_SENDER = 1008,
    CTR_LOCAL_SENDERS = 1009,
    CTR_OFF_SERVER_SENDERS = 1010,
    CTR_LOCAL_DEFERRED = 1011,
    CTR_CONFIRMATIONS = 1012,
    CTR_ANONYMOUS = 1013,
    CTR_INVALID_LOCAL_RECIPIENT = 1014,
    CTR_TOO_MANY_HOPS = 1015,
    CTR_STARTUP_TIME = 1016,
    CTR_OPEN_HANDLES = 1017,
    CTR_OPEN_STREAMS = 1018,
    CTR_TRANSIENT_VALIDATION = 1019,
    CTR_UCC_TRIGGERS = 1020,
    CTR_UCC_TRIGGERS_2X = 1021,
    CTR_UCC_KILLED = 1022,
    CTR_UCC_WHITELIST = 1023,
    CTR_UCC_BLACKLIST = 1024,
};

constexpr int CORE_COUNTER_FIRST = 1000;
constexpr int CORE_COUNTER_COUNT = 25;

struct core_counter_definition {
    int id;
    const char* name;
    int kind;   // 2 the time counter, else 0 a number
    int width;  // 4
    int flags;  // 1 values are added, 0 they replace
};

// The table in id order.
const core_counter_definition* core_counter_definitions();

// Creates the sections "Tolvane Core Process" (with the 25 counters),
// "Mailing lists" and "User statistics - sending" once; later calls only
// answer. Start-up calls it before any module loads.
void create_core_statistics();
int32_t core_statistics_section();
int32_t list_statistics_section();
int32_t user_statistics_section();

// Adds (flags 1) or replaces (flags 0) the counter's value; unknown ids are
// ignored.
void core_counter(int id, int64_t value = 1);
int64_t core_counter_value(int id);
// Zeroes the number counters of the core's section (tests).
void reset_core_counters();

// Per-user sending statistics: the counters "<user>, msgs sent" (+1) and
// "<user>, kilobytes sent" (+size / 1024), made on first use.
void count_user_sending(const char* user, uint32_t message_size);
