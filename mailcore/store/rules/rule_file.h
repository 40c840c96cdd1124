// Rule files: RULES.TOL (global), ORULES.TOL (outgoing) and the rule sets a
// "filter:" address names. The first line is the title; every further
// logical line is one rule (a physical line beginning with a blank or tab
// continues the one before). Fields are separated by blanks or tabs and may
// be quoted, "\" escaping the next character inside quotes.
#pragma once

#include <vector>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/rules/filter_rule.h"

constexpr int kRuleTitleSize = 50;  // 49 characters kept

// Initialises the list (filter_rule elements) and reads the file into it,
// then appends the end-of-list record; a missing file gives a list holding
// only that record. A line that cannot be read is reported as a system
// message with its line number and skipped; the rest of the file still
// loads. dropped_lines (may be null) receives those line numbers. title_out
// (may be null) gets the title, kRuleTitleSize bytes.
void load_rule_file(list_header* list, const char* path, char* title_out,
                    std::vector<int>* dropped_lines = nullptr);

// Writes every record before the end-of-list record, with the title
// ("Untitled" when null) on the first line. The old file is replaced only
// once the new one is complete. 1 written; 0 when the list is empty or the
// file cannot be written (the old one then stays as it was).
int write_rule_file(const list_header* list, const char* path, const char* title);

// 1 and the rule, or 0 when the line is not a rule (the record is zeroed
// first in either case).
int parse_rule_line(const char* text, filter_rule* rule_out);

// The text one rule is written as, without its line end (a date-absolute
// rule holds a line break and its continuation). Empty for RULE_END.
void format_rule_line(const filter_rule& rule, char* out, int size);

// The end-of-list record.
filter_rule end_of_list_rule();
