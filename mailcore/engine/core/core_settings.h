// The settings of TOLVANE.INI that the core's own road reads: routing, the
// job log, address rewriting, submission files and the core thread. The
// configuration reader hands them over after each load (as it does for the
// queue); until then the defaults of TOLVANE.INI apply.
#pragma once

#include <cstdint>

#include "mailcore/engine/lists/dlist.h"

constexpr int CORE_TEXT_SIZE = 180;
constexpr int CORE_PATH_SIZE = 260;

// One [Rewrite] line: a key beginning with "*" qualifies unqualified hosts
// with the value; any other key is a domain replaced by the value.
struct rewrite_rule {
    char key[CORE_TEXT_SIZE];
    char value[CORE_TEXT_SIZE];
};

struct core_run_settings {
    char myname[CORE_TEXT_SIZE];
    char logfile[CORE_PATH_SIZE];
    int32_t logwidth;  // 30
    char bitnethost[CORE_TEXT_SIZE];
    char confirmfile[CORE_PATH_SIZE];
    int32_t poll;  // seconds, 10
    int32_t gullible;
    int32_t maxhops;  // 30
    int32_t twopasses;  // 1
    int32_t statflags;
    int32_t maint_hour;  // 2
    int32_t maint_min;
    int32_t daily_exit;
    int32_t dsn_time[3];  // 10800, 86400, 259200
    int32_t alert_flags;  // 3
    int32_t alert_interval;  // minutes, 720
    char alert_users[CORE_TEXT_SIZE];
};

// The defaults of TOLVANE.INI.
core_run_settings default_core_run_settings();

// Replaces the settings. The rewrite list and the secondary queue
// directories are copied; null lists mean none.
void core_configure(const core_run_settings& settings, const rewrite_rule* rewrites,
                    int rewrite_count, const char* const* secondary_queues,
                    int secondary_count);

// The current settings. Written only while the core thread and the workers
// are not running (start-up, configuration), read by them without a lock.
const core_run_settings& current_core_run_settings();
const list_header& current_rewrite_rules();      // rewrite_rule, in file order
const list_header& current_secondary_queues();   // char[CORE_PATH_SIZE] each
