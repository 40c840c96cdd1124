/*
 * Decides which rules fire for one queued job and runs their actions, using a temporary copy of
 * the message. The matches are all settled before the walk starts, so a jump or call that comes
 * back to a rule meets the same mark without a new test. A rule_run carries the job, the copy's
 * path, the summary and the result from step to step. The order matters: rule texts are
 * upper-cased and marks cleared first, the summary is read before the conditions, and the copy is
 * deleted only after any changes have gone back to the job.
 */
#include "mailcore/store/rules/rule_engine.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/export/write_job_to_file.h"
#include "mailcore/engine/queue/job_files.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/text/template_expansion.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/rules/rule_run.h"

namespace {

// Jumps can form a loop, so the walk is limited by records visited, not by the length of the list.
constexpr int kMaxSteps = 7500;
constexpr int kMaxCalls = 10;
constexpr int kParameterExpansion = 128;  // 127 characters

void upper_in_place(char* text, int size) {
    for (int i = 0; i < size && text[i]; ++i) text[i] = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(text[i])));
}

bool passed_over(const filter_rule& rule) {
    return rule.kind == RULE_LABEL || rule.kind == RULE_COMMENT || (rule.flags & RULE_DISABLED);
}

// The first label of that name wins, without regard to case; -1 means there is none.
int find_label(const rule_run& run, const char* name) {
    for (int i = 0; i < run.count; ++i) {
        const filter_rule& rule = run.rules[i];
        if (rule.kind == RULE_LABEL && compare_text_nocase(rule.condition.text, name) == 0) return i;
    }
    return -1;
}

// What the conditions need of the message: all of it, the header only, or
// the header and the start of the body.
int export_mode(const rule_run& run, bool* partial) {
    bool body = false, attachment = false, attribute = false;
    for (int i = 0; i < run.count; ++i) {
        const filter_rule& rule = run.rules[i];
        if (passed_over(rule)) continue;
        if (rule.kind == RULE_EXPRESSION && (rule.condition.expression.scope & SCOPE_BODY)) body = true;
        if (rule.kind == RULE_ATTACHMENT) attachment = true;
        if (rule.kind == RULE_ATTRIBUTE) attribute = true;
    }
    *partial = !(body || attachment);
    // Body and attachment rules need the whole message, whatever other rules ask for. Size rules
    // need nothing from the copy, since they use the job's information.
    if (!*partial) return 0;
    return attribute ? EXPORT_SHORTENED : EXPORT_HEADER_ONLY;
}

void read_summary(rule_run* run) {
    msgfile_handle handle = msgfile_open(run->copy_path, 0);
    // If the copy cannot be opened, the summary simply stays as it was.
    if (handle <= 0) return;
    scan_message_summary(handle, &run->summary);
    msgfile_close(handle);
}

// The walk over the list. false when the run ended at once.
bool walk_rules(rule_run* run) {
    // Holds the index of each call still open, so that a return can resume one past it.
    int calls[kMaxCalls];
    int depth = 0, steps = 0;
    bool and_pending = false;
    int i = 0;
    while (i < run->count && run->result <= 0) {
        filter_rule& rule = run->rules[i];
        if (rule.kind == RULE_END) break;
        // Labels, comments and disabled rules count as steps too. Leaving here still returns true,
        // so changes already made to the message are kept.
        if (++steps > kMaxSteps) {
            write_system_message(kRuleCopySource, MSG_NORMAL, "Filter: Infinite rule processing loop detected");
            break;
        }
        if (passed_over(rule)) {
            ++i;
            continue;
        }
        bool inverted = rule.flags & RULE_NOT;
        // Two differing values fire: matched without NOT, or unmatched with NOT. RULE_ALWAYS fires
        // whatever the NOT flag says.
        bool fires = rule.kind == RULE_ALWAYS || (rule.matched != 0) != inverted;
        if (!fires) {
            if (and_pending || rule.action == ACT_LOGICAL_AND) {
                // The rules the AND chain joins are passed over, the one that
                // ends it included.
                int at = i;
                while (run->rules[at].action == ACT_LOGICAL_AND && at + 1 < run->count) ++at;
                // If rules 4 and 5 carry AND and rule 6 ends the chain, a failure at 4 moves at to
                // 6 and the walk goes on at 7.
                i = at + 1;
                and_pending = false;
                continue;
            }
            ++i;
            continue;
        }
        and_pending = false;
        ++rule.fired;
        char expanded[kParameterExpansion];
        // The expanded text goes only to perform_rule_action; labels are looked up by the
        // parameter as written.
        expand_command_template(expanded, sizeof expanded, rule.parameter, nullptr, nullptr);
        switch (rule.action) {
            case ACT_EXIT: i = run->count; continue;
            case ACT_CALL:
                // With ten calls open, a further one is reported and skipped, and the walk goes on
                // with the next rule.
                if (depth == kMaxCalls) {
                    write_system_message(kRuleCopySource, MSG_NORMAL, "Filter: Recursion too deep.");
                    ++i;
                    continue;
                }
                calls[depth++] = i;
                [[fallthrough]];
            case ACT_GOTO: {
                int label = find_label(*run, rule.parameter);
                if (label < 0) {
                    write_system_message_fmt(kRuleSource, MSG_NORMAL, "Filter: no such label '%.79s'", rule.parameter);
                    ++i;
                } else {
                    i = label + 1;
                }
                continue;
            }
            // A call at 3 to a label at 20 goes on at 21, and a return then leads to 4. With no
            // call open, a return does nothing but step on.
            case ACT_RETURN: i = depth ? calls[--depth] + 1 : i + 1; continue;
            case ACT_SKIP_NEXT: i += 2; continue;
            case ACT_LOGICAL_AND: and_pending = true; ++i; continue;
            default:
                // A false result ends the run at once: the changed copy is not written back and
                // the caller gets RULES_CONTINUE.
                if (!perform_rule_action(run, &rule, expanded)) return false;
                ++i;
                continue;
        }
    }
    return true;
}

}  // namespace

int run_rule_records(job_record* job, filter_rule* rules, int count, void* console) {
    rule_run run;
    run.job = job;
    run.console = console;
    run.rules = rules;
    run.count = count;
    // Leaves before the marks are cleared, so the records stay exactly as they came.
    if (!get_job_info(job, &run.info) || (run.info.flags & JF_NOFILTER)) return RULES_CONTINUE;
    for (int i = 0; i < count; ++i) {
        filter_rule& rule = rules[i];
        rule.matched = 0;
        if (passed_over(rule)) continue;
        // Conditions are compared with upper-cased text, so the rule text must be upper-cased as
        // well. This changes the caller's records in place.
        if (rule.kind == RULE_HEADER) upper_in_place(rule.condition.header.text, kRuleTextSize);
        if (rule.kind == RULE_EXPRESSION) upper_in_place(rule.condition.expression.pattern, kRuleTextSize);
    }
    int mode = export_mode(run, &run.partial);
    if (!make_temp_file_name(run.copy_path, sizeof run.copy_path) ||
        !write_job_to_file(job, run.copy_path, mode)) {
        if (run.copy_path[0]) DeleteFileA(run.copy_path);
        return RULES_CONTINUE;
    }
    bool need_summary = false;
    for (int i = 0; i < count; ++i) {
        if (!passed_over(rules[i]) && (rules[i].kind == RULE_ATTRIBUTE || rules[i].kind == RULE_ATTACHMENT))
            need_summary = true;
    }
    // Attribute rules test the summary's flags, and attachment rules need its multipart flag.
    if (need_summary) read_summary(&run);
    // A busy list stops the run before the walk, so no action has been carried out.
    if (evaluate_rule_conditions(&run, !run.partial) < 0) {
        release_rule_parts(&run);
        DeleteFileA(run.copy_path);
        return RULES_LIST_BUSY;
    }
    bool finished = walk_rules(&run);
    release_rule_parts(&run);
    // The copy replaces the job's data only after a completed walk, and must do so before it is
    // deleted.
    if (finished && run.modified) copy_job_data_file(job, run.copy_path);
    DeleteFileA(run.copy_path);
    return finished ? run.result : RULES_CONTINUE;
}

int run_rules(job_record* job, list_header* rules, void* console) {
    if (!rules || !rules->count) return RULES_CONTINUE;
    // The run works on copies, so the upper-casing never reaches the texts in the caller's list.
    std::vector<filter_rule> records;
    records.reserve(rules->count);
    for (list_node* n = rules->first; n; n = n->next) records.push_back(*static_cast<filter_rule*>(dlist_element(rules, n)));
    int result = run_rule_records(job, records.data(), static_cast<int>(records.size()), console);
    size_t at = 0;
    // Results go back by position, which relies on the list keeping its order and elements during
    // the run.
    for (list_node* n = rules->first; n && at < records.size(); n = n->next, ++at) {
        auto* rule = static_cast<filter_rule*>(dlist_element(rules, n));
        rule->matched = records[at].matched;
        rule->fired = records[at].fired;
        // For other kinds the length is zero, which leaves their condition untouched.
        std::memcpy(rule->condition.attachment.sequences, records[at].condition.attachment.sequences,
                    rule->kind == RULE_ATTACHMENT ? sizeof rule->condition.attachment.sequences : 0);
    }
    return result;
}
