// Applying a rule list to one queued job: every condition is evaluated in
// one pass over a working copy of the message, then the list is walked and
// the actions of the rules that fire run, with labels, calls, returns, skips
// and an AND operator giving the list a small control flow of its own.
#pragma once

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/queue/job_record.h"
#include "mailcore/store/rules/filter_rule.h"

enum rule_result : int {
    RULES_CONTINUE = 0,
    RULES_DISCARD = 1,     // a Move (whose copy was stored) or a Delete fired
    RULES_LIST_BUSY = -1,  // a mailing list could not be locked: try again later
};

// Runs the records (count of them, the last the end-of-list record) as one
// list; their matched marks, attachment slots and fired counts change. A job
// carrying JF_NOFILTER is left alone. The console goes to the template
// sender only.
int run_rule_records(job_record* job, filter_rule* rules, int count, void* console);

// The same over a list of filter_rule elements.
int run_rules(job_record* job, list_header* rules, void* console);
