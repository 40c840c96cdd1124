// One run of a rule list over one job: what the condition passes and the
// actions share. Internal to the rule engine.
#pragma once

#include <windows.h>

#include <string>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/queue/job_record.h"
#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/messages/msgfile.h"
#include "mailcore/store/rules/filter_rule.h"

constexpr source_id kRuleSource = 40;
constexpr source_id kRuleCopySource = 50;
// Parameters expanded with a file path in them.
constexpr int kParameterPathSize = MAX_PATH;

struct rule_run {
    job_record* job = nullptr;
    void* console = nullptr;
    filter_rule* rules = nullptr;  // ends with the end-of-list record
    int count = 0;
    job_info info{};
    char copy_path[MAX_PATH] = "";  // the working copy of the message
    bool partial = false;           // the copy holds only what the conditions needed
    bool modified = false;          // the copy was changed and replaces the job's message
    bool parts_stale = false;       // the part list no longer matches the copy
    bool have_parts = false;
    list_header parts{};
    message_summary summary{};
    std::string from, reply_to;  // bare addresses, for list scans
    int result = 0;
};

// The condition passes: marks every rule whose condition holds. 0, or -1
// when a mailing list could not be locked (the run is then abandoned).
int evaluate_rule_conditions(rule_run* run, bool whole_copy);

// Runs one action that is not about the walk itself. false when the run
// must end at once (the whole message could not be extracted again).
bool perform_rule_action(rule_run* run, filter_rule* rule, const char* expanded);

// SendTextFile, SendBinaryFile and SendTemplate: a reply to the originator.
void send_rule_reply(rule_run* run, const filter_rule& rule, const char* expanded);

// AddToList and RemoveFromList: the envelope sender joins or leaves the
// mailing list, or the membership file "@" and a path names.
void change_list_membership(const rule_run& run, const char* list, bool add);

// Makes the working copy hold the whole message. false after reporting.
bool make_copy_whole(rule_run* run);
// Parses the copy's parts again when they are stale. false when no part
// list exists or it cannot be had.
bool refresh_rule_parts(rule_run* run);
void release_rule_parts(rule_run* run);

// Delivers the job's message as new mail into a user's mailbox, a public
// folder (an alias "PUBLIC:" path) or, for "@" and a directory, that
// directory. 1 stored, 0 not (reported as a system message).
int copy_to_user_mailbox(job_record* job, const char* target);
