// Content-control definitions: each names a rule file, a white and a black
// list of senders, a trigger weight and what to do when a message reaches
// it. They are kept one per ".PNC" file in the base directory and held in
// memory in their order.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "mailcore/engine/lists/dlist.h"

enum cc_definition_flags : uint32_t {
    CC_ENABLED = 0x01,
    CC_EDITING = 0x02,           // cleared on loading; for the dialogs
    CC_WEIGHT_HEADERS = 0x04,    // X-UC-Weight when the weight reaches the trigger
    CC_NEGATIVE_HEADERS = 0x08,  // X-AC-Weight for negative weights
    CC_DIAGNOSTIC_HEADER = 0x10, // X-CC-Diagnostic
};

enum cc_apply_to : int32_t { CC_APPLY_ALL = 0, CC_APPLY_LOCAL = 1, CC_APPLY_NON_LOCAL = 2 };

enum cc_action : int32_t {
    CC_ACTION_NONE = 0,
    CC_ACTION_ADD_HEADER = 1,
    CC_ACTION_COPY = 2,
    CC_ACTION_FORWARD = 3,
    CC_ACTION_MOVE = 4,
    CC_ACTION_DELETE = 5,
};

enum cc_html_findings : uint32_t {
    CC_HTML_IFRAME = 0x01,
    CC_HTML_REMOTE_IMAGE = 0x02,
    CC_HTML_REMOTE_IMAGES = 0x04,
};

struct cc_compiled_rules;  // the rule set prepared for matching

// The parsed statements of a rule file (cc_statement, file order, with an
// end marker when not empty) and what matching them needs.
struct cc_rule_set {
    list_header statements;
    cc_compiled_rules* compiled;
};

constexpr int kCcWeightBlacklisted = 9999;
constexpr int kCcWeightWhitelisted = -9999;

struct cc_definition {
    uint32_t flags;
    int32_t order;
    char path[128];
    char set_name[50];
    char target_domain[80];
    int32_t apply_to;
    char rule_file[128];
    char blacklist[128];
    char whitelist[128];
    int32_t lbl_size;  // bodies larger than this are scanned two lines at a time; 0 = 16384
    int32_t max_size;  // at most this much of a body is scanned; 0 = all
    int32_t error_line;
    int32_t error_code;
    cc_rule_set rules;
    int32_t trigger;
    int32_t action;
    uint32_t html_findings;
    int32_t html_comments;
    char parameter[256];
    FILETIME rule_time;
    uint32_t rule_size;
    int32_t rules_loaded;  // the rule file has been read (or tried) for this time and size
};

// Reads one definition from the stream up to a line beginning with "[" or
// the line END: the number of known keys read (the definition is zeroed
// first, and starts enabled). The separator is "=".
int read_cc_definition(FILE* stream, cc_definition* out, char separator);
// As read_cc_definition from a file; 0 (and a zeroed definition) when it
// cannot be opened.
int read_cc_definition_file(const char* path, cc_definition* out);
// Writes the definition's keys and the line "End". 1.
int write_cc_definition(FILE* stream, const cc_definition* definition, char separator);
// Replaces the file with the definition (written beside it, then renamed
// over it). 1, or 0 when it cannot be written.
int write_cc_definition_file(const char* path, const cc_definition* definition);

// The definitions in their order (cc_definition copied into blocks).
list_header* cc_definition_list();

// Guards the list and its definitions: content control holds it while it
// scores a message (the scores live in the definitions), the dialogs while
// they add, remove, reorder or change one. Recursive on one thread.
void lock_cc_definitions();
void unlock_cc_definitions();
class cc_definitions_lock {
public:
    cc_definitions_lock() { lock_cc_definitions(); }
    ~cc_definitions_lock() { unlock_cc_definitions(); }
    cc_definitions_lock(const cc_definitions_lock&) = delete;
    cc_definitions_lock& operator=(const cc_definitions_lock&) = delete;
};
// Set by the dialogs and the conversion: save_cc_definitions writes only
// then.
extern volatile LONG cc_rules_changed;

// Start-up: every *.PNC of the base directory, else the one-time conversion
// of SPAMDEF.TOL (its path given, or null for the base directory's). 1.
int load_cc_definitions(const char* spamdef_path);
// The definitions read from every *.PNC of the directory, appended to the
// list: the number loaded.
int scan_cc_definition_files(const char* directory, list_header* list);
// Numbers the definitions in list order and writes each to its own path,
// when cc_rules_changed is set and there are any. 1.
int save_cc_definitions(list_header* list);
// Frees the rule sets and empties the list (shut-down and tests).
void release_cc_definitions();
