// The core's settings from TOLVANE.INI: sections [General], [Tolvane],
// [Groups], [Domains], [Rewrite] and [Statistics], and the policy task list
// of TASKS.TOL. One record for the whole process; start-up fills it before
// any other thread runs, the configuration dialogs change it on the GUI
// thread and set the settings-changed flag so that it is written back.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"

// Every value the INI reader hands over fits: lines are at most 179
// characters.
constexpr int kConfigFieldSize = 180;

// A [Groups] line: name: host/path, or name: path without a host.
struct group_entry {
    char name[kConfigFieldSize];
    char host[kConfigFieldSize];
    char path[kConfigFieldSize];
};

// A [Domains] line (key "" for "*", "DAEMON:" and the DLL for a daemon
// domain) or a [Rewrite] line.
struct key_value_entry {
    char key[kConfigFieldSize];
    char value[kConfigFieldSize];
};

// One SECONDARY_QUEUE line of [General].
struct secondary_queue_entry {
    char directory[kConfigFieldSize];
};

enum policy_task_flag : uint32_t {
    TASK_PER_MIME_PART = 0x01,
    TASK_DISABLED = 0x02,
    TASK_HEADER_ONLY = 0x04,  // the task needs the message header only
    TASK_LOCAL_ONLY = 0x08,   // only jobs of local origin
    TASK_PREFILTER = 0x10,  // else it runs after the filtering rules
    TASK_MAY_REWRITE = 0x20,
};

enum policy_task_kind : uint32_t {
    TASK_BY_EXIT_CODE = 0,
    TASK_BY_SENTINEL_FILE = 1,
};

enum policy_exception_action : int32_t {
    TASK_FORWARD = 0,
    TASK_RETURN = 1,
    TASK_DELETE = 2,
    TASK_SAVE = 3,
};

// One "Task:" line of TASKS.TOL, an element of the task list.
#pragma pack(push, 1)
struct policy_task {
    uint32_t flags;
    uint32_t kind;
    char name[50];
    char command[128];
    char result_file[128];
    char sentinel_file[128];
    int32_t exception_action;
    char action_parameter[128];
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(policy_task, 574);

// Texts are tracked copies, null when the key is absent or empty; numbers
// carry their defaults until the file sets them.
struct core_config {
    // [General]
    int32_t debug;
    char* myname;
    char* mailqueue;     // upper-cased
    char* timezone;      // at most 14 characters
    char* smtpqueue;     // upper-cased
    char* newmail_path;  // upper-cased
    list_header secondary_queues;  // secondary_queue_entry

    // [Tolvane]
    char* failfile;
    char* confirmfile;
    char* logfile;
    int32_t logwidth;
    char* aliasfile;
    char* synfile;
    char* listfile;
    char* bitnethost;
    int32_t poll;
    char* scratch;
    int32_t returnlines;
    char* postmaster;
    int32_t swapids;
    int32_t retpath;
    int32_t broadcast;
    int32_t gullible;
    int32_t zf_notify;
    int32_t receipts;
    int32_t maxhops;
    int32_t change_owner;
    char* noticeboards;
    char* nb_name;
    int32_t automaintenance;
    int32_t mailbox_mode;
    int32_t hard_quit;
    int32_t auto_tzone;
    int32_t loglevel;
    int32_t logmax;
    int32_t retryperiod;  // seconds, at least 60
    int32_t maxretries;   // 2 to 98
    int32_t twopasses;
    int32_t autoaddress;
    int32_t daily_exit;
    int32_t no_areply;
    int32_t alt_forward;
    int32_t maint_hour;
    int32_t maint_min;
    int32_t retry_mode;
    int32_t local_dsns;
    int32_t dsn_time1;
    int32_t dsn_time2;
    int32_t dsn_time3;
    int32_t host_in_title;
    int32_t lingering;
    int32_t linger_timeout;
    char* alert_host;  // at most 59 characters
    int32_t alert_interval;
    int32_t alert_flags;
    char* alert_users;
    char* alert_account;    // the account and password at the notification server
    char* alert_password;
    char* keyset_password;  // protects the TLS server key in its keyset file

    // [Statistics]
    int32_t statflags;
    char* statfiles;
    char* statmail;
    int32_t stf_hours;
    int32_t stm_hours;

    list_header groups;    // group_entry
    list_header domains;   // key_value_entry, in file order
    list_header rewrites;  // key_value_entry, in file order
    list_header policy_tasks;  // policy_task
};

// Server of the alert check when ALERT_HOST is not set. The name is reserved
// and never resolves, so no check reaches anyone until a host is configured.
constexpr const char* kDefaultAlertHost = "alerts.tolvane.invalid";

// The process's settings.
core_config& current_core_config();

// Frees every text and list entry and puts the defaults back.
void reset_core_config();

// Frees every text and list entry for good (shut-down, before the allocation
// report): texts are left null, numbers as they were.
void release_core_config();

// Set by every change a configuration dialog stores; save_main_ini writes only
// while it is set.
void set_core_config_changed(bool changed);
bool core_config_changed();
