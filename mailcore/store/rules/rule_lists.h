// The process-wide rule lists: the global rules (RULES.TOL) every routed
// job passes, the outgoing rules (ORULES.TOL) every outgoing job passes, and
// rule sets loaded for one "filter:" delivery. The rules lock guards the two
// lists; a run holds it only to take a copy of the list and to add the
// run's fired counts back, never while it reads the message or acts.
#pragma once

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/queue/job_record.h"

// Initialises the rules lock and loads both lists from the base directory.
void load_rule_files();
// Empties both lists (shut-down).
void free_rule_lists();

// 0 continue, 1 the job is to be discarded, -1 a mailing list was busy.
int run_global_rules(job_record* job, void* console);
int run_outgoing_rules(job_record* job, void* console);
// Loads the rule set file for this one delivery and runs it.
int run_filter_rule_set(job_record* job, const char* rule_set_path, void* console);

// Puts a new list in place of the global (outgoing 0) or outgoing (1) list
// and frees the old one; jobs that already took their copy finish with it.
// The list is taken over (left empty).
void replace_rule_list(int outgoing, list_header* list);
