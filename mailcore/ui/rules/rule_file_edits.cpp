/*
 * Loads a rule file into a private list, lets the user edit it in the rule list dialog and writes
 * it back after OK. The global and outgoing rules share one path that also puts the edited list
 * into service, while rule-set files are just written. Cancelling drops the private list, so
 * neither the file nor the rules in use change.
 */
#include "mailcore/ui/rules/rule_file_edits.h"

#include <cstdio>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/rules/rule_file.h"
#include "mailcore/store/rules/rule_lists.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/file_name_chooser.h"
#include "mailcore/ui/rules/rule_list_dialog.h"
#include "mailcore/ui/rules/rules_resources.h"

namespace {

constexpr alloc_id ALLOC_NEW_RULE_SET = 8001;

// Frees the list on every way out.
struct owned_rules {
    list_header list{};
    ~owned_rules() { dlist_clear(&list); }
};

void report_not_written(HWND owner, const char* path) {
    char format[256] = "";
    LoadStringA(dialog_module(), IDS_RULES_NOT_WRITTEN, format, sizeof format);
    char text[MAX_PATH + 256];
    // The loaded string is the format and takes the path as its one argument.
    std::snprintf(text, sizeof text, format, path);
    MessageBoxA(owner, text, "Tolvane/32", MB_OK | MB_ICONEXCLAMATION);
}

int edit_process_rules(HWND owner, int outgoing) {
    const char* name = outgoing ? "ORULES.TOL" : "RULES.TOL";
    char path[MAX_PATH];
    if (!base_dir_path(path, sizeof path, name)) return 0;
    owned_rules rules;
    load_rule_file(&rules.list, path, nullptr);
    if (!run_rule_list_dialog(&rules.list, owner)) return 0;
    // The file comes first: rules in service that no file holds would be
    // gone at the next start.
    if (!write_rule_file(&rules.list, path, outgoing ? "Tolvane Outgoing Rules" : "Tolvane Global Rules")) {
        report_not_written(owner, path);
        return 0;
    }
    replace_rule_list(outgoing, &rules.list);
    return 1;
}

}  // namespace

int edit_global_rules(HWND owner) { return edit_process_rules(owner, 0); }
int edit_outgoing_rules(HWND owner) { return edit_process_rules(owner, 1); }

int edit_rule_set_file(HWND owner, int new_set) {
    char path[MAX_PATH] = "*.RUL";
    char title[kRuleTitleSize] = "Tolvane Rule Set";
    owned_rules rules;
    if (new_set) {
        dlist_init(&rules.list, sizeof(filter_rule), LIST_COPY_BLOCK, 0);
        // Even a new list needs its end record: the dialog inserts rules before the last record
        // and stops editing and deleting there.
        filter_rule end = end_of_list_rule();
        dlist_append(&rules.list, &end, ALLOC_NEW_RULE_SET);
    } else {
        if (!choose_file_name(path, sizeof path, CHOOSE_EXISTING, 0)) return 0;
        load_rule_file(&rules.list, path, title);
    }
    // For a new set, cancelling the name dialog reopens the rule dialog with the same list, and
    // cancelling the rule dialog gives up. An existing file goes back to the path it was loaded
    // from.
    for (;;) {
        if (!run_rule_list_dialog(&rules.list, owner)) return 0;
        if (!new_set) break;
        // Without a name the rules entered so far come back for more work.
        if (choose_file_name(path, sizeof path, CHOOSE_SAVE, 0)) break;
    }
    if (!write_rule_file(&rules.list, path, title)) {
        report_not_written(owner, path);
        return 0;
    }
    return 1;
}
