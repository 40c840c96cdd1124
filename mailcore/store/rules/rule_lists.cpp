/*
 * Holds the two process-wide rule lists and runs jobs through them. load_rule_files and
 * replace_rule_list swap in whole lists under the lock, while run_process_list copies the records,
 * runs the copy and merges the counts back if the generation shows that the list is still the
 * same. run_filter_rule_set stays outside all this: it loads a list of its own, runs it and frees
 * it. The lock is created on first use, so no call has to come first.
 */
#include "mailcore/store/rules/rule_lists.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/rules/filter_rule.h"
#include "mailcore/store/rules/rule_engine.h"
#include "mailcore/store/rules/rule_file.h"

namespace {

struct process_list {
    list_header rules{};
    unsigned generation = 0;  // raised whenever the list is replaced
};

CRITICAL_SECTION g_rules_lock;
INIT_ONCE g_lock_once = INIT_ONCE_STATIC_INIT;
process_list g_lists[2];

BOOL CALLBACK init_lock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&g_rules_lock);
    // Both lists begin with just the end-of-list record, so a run before loading finds a count of
    // 1 and does nothing.
    for (process_list& list : g_lists) {
        filter_rule end = end_of_list_rule();
        dlist_init(&list.rules, sizeof(filter_rule), LIST_COPY_BLOCK, 0);
        dlist_append(&list.rules, &end, 7000);
    }
    return TRUE;
}

void ensure_lock() { InitOnceExecuteOnce(&g_lock_once, init_lock, nullptr, nullptr); }

struct rules_lock {
    rules_lock() {
        ensure_lock();
        EnterCriticalSection(&g_rules_lock);
    }
    ~rules_lock() { LeaveCriticalSection(&g_rules_lock); }
};

int run_process_list(int which, job_record* job, void* console) {
    std::vector<filter_rule> copy;
    unsigned generation;
    {
        rules_lock lock;
        process_list& list = g_lists[which];
        // Only the end-of-list record: nothing to do.
        if (list.rules.count <= 1) return 0;
        copy.reserve(list.rules.count);
        for (list_node* n = list.rules.first; n; n = n->next)
            copy.push_back(*static_cast<filter_rule*>(dlist_element(&list.rules, n)));
        generation = list.generation;
    }
    std::vector<uint16_t> fired_before(copy.size());
    for (size_t i = 0; i < copy.size(); ++i) fired_before[i] = copy[i].fired;
    int result = run_rule_records(job, copy.data(), static_cast<int>(copy.size()), console);
    rules_lock lock;
    process_list& list = g_lists[which];
    // After a replacement the records no longer match the copy by position, so this run's counts
    // are dropped.
    if (list.generation != generation) return result;
    size_t at = 0;
    for (list_node* n = list.rules.first; n && at < copy.size(); n = n->next, ++at) {
        auto* rule = static_cast<filter_rule*>(dlist_element(&list.rules, n));
        // Adds only this run's difference, since other runs may have counted meanwhile: 5 before
        // and 7 after the run turn a current 6 into 8.
        rule->fired = static_cast<uint16_t>(rule->fired + (copy[at].fired - fired_before[at]));
        rule->matched = copy[at].matched;
    }
    return result;
}

}  // namespace

void load_rule_files() {
    ensure_lock();
    const char* names[2] = {"RULES.TOL", "ORULES.TOL"};
    for (int which = 0; which < 2; ++which) {
        char path[MAX_PATH];
        list_header loaded{};
        if (base_dir_path(path, sizeof path, names[which])) {
            load_rule_file(&loaded, path, nullptr);
        } else {
            load_rule_file(&loaded, nullptr, nullptr);
        }
        replace_rule_list(which, &loaded);
    }
}

void replace_rule_list(int outgoing, list_header* list) {
    list_header old{};
    {
        rules_lock lock;
        process_list& target = g_lists[outgoing ? 1 : 0];
        old = target.rules;
        target.rules = *list;
        ++target.generation;
    }
    // Freed outside the lock, so other runs do not wait for it; no run keeps pointers into the old
    // nodes, because each works on its copy.
    dlist_clear(&old);
    // The nodes now belong to the target, so the header is reset and not cleared, which would free
    // them.
    std::memset(list, 0, sizeof *list);
    dlist_init(list, sizeof(filter_rule), LIST_COPY_BLOCK, 0);
}

void free_rule_lists() {
    for (int which = 0; which < 2; ++which) {
        list_header empty{};
        // No end-of-list record is added; a count of 0 also passes as nothing to do.
        dlist_init(&empty, sizeof(filter_rule), LIST_COPY_BLOCK, 0);
        replace_rule_list(which, &empty);
    }
}

int run_global_rules(job_record* job, void* console) { return run_process_list(0, job, console); }
int run_outgoing_rules(job_record* job, void* console) { return run_process_list(1, job, console); }

int run_filter_rule_set(job_record* job, const char* rule_set_path, void* console) {
    list_header rules{};
    load_rule_file(&rules, rule_set_path, nullptr);
    int result = rules.count > 1 ? run_rules(job, &rules, console) : 0;
    dlist_clear(&rules);
    return result;
}
