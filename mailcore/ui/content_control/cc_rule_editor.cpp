/*
 * Edits a content-control rule file in a rich edit control and can check its syntax before it is
 * saved. edit_cc_rule_file puts the path in g_rule_file, runs the dialog, and clears it
 * afterwards; the callback loads, backs up and saves through that path. The check works on the
 * text in the editor through a temporary file, so it leaves the rule file alone.
 */
#include "mailcore/ui/content_control/cc_rule_editor.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/ui/content_control/content_control_resources.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/edit_controls.h"
#include "mailcore/ui/rich_edit/rich_edit.h"

namespace {

constexpr int kHelpContext = 28;

// The file the running editor works on; the callback has no other way to
// know it (GUI thread only, and the editor is not opened within itself).
std::string g_rule_file;

// A missing string gives an empty one; longer text is cut at 511 characters.
std::string load_string(int id) {
    char text[512] = "";
    LoadStringA(dialog_module(), id, text, sizeof text);
    return text;
}

HWND editor_of(HWND dialog) { return GetDlgItem(dialog, IDC_REDIT_EDITOR); }

// Help and the Check button leave the switch by break, so the focus returns to the text; OK and
// Cancel return at once because the dialog is closing.
int rule_editor_callback(HWND dialog, int event, int control_id) {
    switch (event) {
    case DE_INIT: {
        char caption[256] = "";
        GetWindowTextA(dialog, caption, sizeof caption);
        const char* name = std::strrchr(g_rule_file.c_str(), '\\');
        name = name ? name + 1 : g_rule_file.c_str();
        std::string title = std::string(caption) + " - " + name;
        SetWindowTextA(dialog, title.c_str());
        RECT place{};
        get_window_rect_in_parent(GetDlgItem(dialog, IDC_REDIT_PLACE), &place, 0);
        HWND editor = create_rich_edit(dialog, IDC_REDIT_EDITOR, &place, RICH_EDIT_FIXED_PITCH);
        rich_edit_read_file(editor, g_rule_file.c_str());
        if (editor) SetFocus(editor);
        return 1;
    }
    case DE_OK: {
        std::string backup = g_rule_file;
        size_t dot = backup.find_last_of(".\\/");
        // A dot counts only in the last path part: "C:\a.b\rules.dat" gives "C:\a.b\rules.BAK",
        // and "C:\a.b\rules" gives "C:\a.b\rules.BAK" too.
        if (dot != std::string::npos && backup[dot] == '.') backup.resize(dot);
        backup += ".BAK";
        // Must come before the save, which replaces the old content.
        copy_file(backup.c_str(), g_rule_file.c_str());
        rich_edit_save_file(editor_of(dialog), g_rule_file.c_str());
        rich_edit_release_font(editor_of(dialog));
        return 0;
    }
    case DE_CANCEL: rich_edit_release_font(editor_of(dialog)); return 0;
    case DE_HELP: open_help_context(dialog, kHelpContext); break;
    case DE_BUTTON:
        if (control_id == IDC_REDIT_CHECK) check_cc_rule_syntax(editor_of(dialog));
        break;
    default: return 0;
    }
    if (HWND editor = editor_of(dialog)) SetFocus(editor);
    return 0;
}

// The warning for a parse problem: the expected statement, then where.
std::string problem_text(const cc_parse_problem& problem) {
    char what[512];
    if (problem.code >= 1 && problem.code <= 6) {
        // Codes 1 to 6 map to consecutive strings: code 1 is the first, code 6 the first plus 5.
        std::snprintf(what, sizeof what, "%s", load_string(IDS_CC_SYNTAX_FIRST + problem.code - 1).c_str());
    } else {
        std::snprintf(what, sizeof what, load_string(IDS_CC_SYNTAX_OTHER).c_str(), problem.line);
    }
    char text[768];
    // The resource string is the format and must take a text and two numbers, in this order.
    std::snprintf(text, sizeof text, load_string(IDS_CC_SYNTAX_WHERE).c_str(), what, problem.line, problem.column);
    return text;
}

}  // namespace

int check_cc_rule_syntax(HWND editor) {
    char temp[MAX_PATH];
    if (!make_temp_file_name(temp, sizeof temp)) return 0;
    rich_edit_save_file(editor, temp);
    // A throwaway definition receives the parsed rules, so those in use are untouched; it is freed
    // below, and only the problem list is kept.
    cc_definition parsed{};
    std::vector<cc_parse_problem> problems;
    load_cc_rule_file(temp, &parsed, &problems);
    DeleteFileA(temp);
    free_cc_rule_set(&parsed);
    HWND owner = editor ? GetParent(editor) : dialog_owner();
    if (!problems.empty()) {
        const cc_parse_problem& first = problems.front();
        rich_edit_set_cursor(editor, first.line - 1, 0, 1);
        MessageBoxA(owner, problem_text(first).c_str(), load_string(IDS_CC_SYNTAX_ERROR).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    MessageBoxA(owner, load_string(IDS_CC_SYNTAX_GOOD).c_str(), load_string(IDS_CC_SYNTAX_DONE).c_str(),
                MB_OK | MB_ICONINFORMATION);
    return 1;
}

int edit_cc_rule_file(const char* path) {
    if (!path || !path[0]) {
        MessageBeep(MB_OK);
        return 0;
    }
    g_rule_file = path;
    int saved = run_callback_dialog("REDIT", rule_editor_callback) == IDOK ? 1 : 0;
    g_rule_file.clear();
    return saved;
}
