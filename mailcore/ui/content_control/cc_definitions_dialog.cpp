/*
 * Shows the process's live definition list in a list control and lets the user change it. The
 * control asks for its list and painter through LDU_SETUP and reports selection and opening by
 * message; the buttons arrive as WM_COMMAND and act on the first selected node. Each change is
 * made under cc_definitions_lock and sets two marks: g_changed, which makes the dialog save at the
 * end, and cc_rules_changed, which is shared outside this dialog. Sheets and questions run outside
 * the lock, and the list is written to disk once, after the dialog ends with IDOK.
 */
#include "mailcore/ui/content_control/cc_definitions_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/ui/content_control/cc_definition_sheet.h"
#include "mailcore/ui/content_control/content_control_resources.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/dialog_owner.h"

namespace {

constexpr alloc_id ALLOC_CC_DIALOG = 8002;
constexpr int kHelpContext = 26;

// Cleared at each run of the dialog; only decides whether the list is saved.
bool g_changed = false;
// The delete dialog's choices, kept for the life of the process.
bool g_delete_whitelist = false, g_delete_blacklist = false, g_delete_rules = false;

list_header* definitions() { return cc_definition_list(); }
cc_definition* definition_at(list_node* node) {
    return static_cast<cc_definition*>(dlist_element(definitions(), node));
}

// The selection lives in the node flags, so it is found without asking the window. With several
// nodes marked, the earliest in list order wins; null means none.
list_node* first_selected() {
    for (list_node* node = definitions()->first; node; node = node->next) {
        if (node->flags & LDN_SELECTED) return node;
    }
    return nullptr;
}

HWND list_window(HWND dialog) { return GetDlgItem(dialog, IDC_CC_LIST); }
void refresh(HWND dialog) { SendMessageA(list_window(dialog), LDU_REFRESH, 0, 0); }

void paint_cc_definition(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR) {
    paint_list_item_background(dc, row, selected);
    // A null node is a row without an element: it gets its background and nothing more.
    if (!node) return;
    const cc_definition& d = *definition_at(node);
    // The length is bounded by the array, so a name that fills it without a terminating null is
    // still read correctly.
    std::string text(d.set_name, strnlen(d.set_name, sizeof d.set_name));
    if (!(d.flags & CC_ENABLED)) text += " (Disabled)";
    ExtTextOutA(dc, row->left + 2, row->top, ETO_CLIPPED, row, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // Drawn last so that neither background nor text covers it.
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

// The information file beside the definition, or the text that says there
// is none.
void show_information(HWND dialog, const cc_definition& d) {
    HWND info = GetDlgItem(dialog, IDC_CC_INFO);
    char path[sizeof d.path + 8];
    // The suffix is added to the whole name: "A.PNC" gives "A.PNC.INFO". The 8 extra bytes hold
    // the five characters and the null.
    std::snprintf(path, sizeof path, "%s.INFO", d.path);
    std::string text;
    if (FILE* file = std::fopen(path, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            size_t length = std::strlen(line);
            // An edit control needs "\r\n", so each newline is replaced. A line over 255
            // characters comes in pieces; those without a newline are joined with no break, as is
            // a last line that lacks one.
            if (length && line[length - 1] == '\n') {
                line[length - 1] = '\0';
                text += line;
                text += "\r\n";
            } else {
                text += line;
            }
        }
        std::fclose(file);
    } else {
        char none[256] = "";
        LoadStringA(dialog_module(), IDS_CC_NO_INFORMATION, none, sizeof none);
        text = none;
    }
    // Redrawing is off while the text is replaced, to avoid flicker, and the window is then
    // repainted as a whole.
    SendMessageA(info, WM_SETREDRAW, FALSE, 0);
    SetWindowTextA(info, text.c_str());
    SendMessageA(info, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(info, nullptr, TRUE);
}

void selection_changed(HWND dialog) {
    list_node* node = first_selected();
    if (!node) return;
    const cc_definition& d = *definition_at(node);
    char label[64] = "";
    // The button offers the opposite of the present state: an enabled definition shows the disable
    // label. Both captions are read from controls of the dialog, so the wording stays in the
    // resource.
    GetDlgItemTextA(dialog, (d.flags & CC_ENABLED) ? IDC_CC_DISABLE_LABEL : IDC_CC_ENABLE_LABEL, label, sizeof label);
    SetDlgItemTextA(dialog, IDC_CC_ENABLE, label);
    show_information(dialog, d);
}

void add_definition(HWND dialog) {
    cc_definition d{};
    d.flags = CC_ENABLED;
    d.trigger = 50;
    // The definition's file name is settled before the sheet opens, so a failure here stops the
    // user before anything is typed.
    if (!make_unique_file_name(d.path, sizeof d.path, base_directory(), "", "PNC")) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // After Cancel the new definition is simply dropped; the refresh and the focus change below
    // happen either way.
    if (edit_cc_definition(&d, dialog)) {
        cc_definitions_lock lock;
        dlist_append(definitions(), &d, ALLOC_CC_DIALOG);
        g_changed = true;
        InterlockedExchange(&cc_rules_changed, 1);
    }
    refresh(dialog);
    SetFocus(list_window(dialog));
}

// What the sheet edits; the scores and the parsed rules stay content
// control's.
void take_edited_fields(cc_definition* d, const cc_definition& edited) {
    // Copied field by field rather than as a whole structure, since a whole copy would put back
    // scores and rules as they were when the sheet opened. The definition's path is not copied
    // either.
    d->flags = edited.flags;
    std::memcpy(d->set_name, edited.set_name, sizeof d->set_name);
    d->apply_to = edited.apply_to;
    std::memcpy(d->blacklist, edited.blacklist, sizeof d->blacklist);
    std::memcpy(d->whitelist, edited.whitelist, sizeof d->whitelist);
    d->max_size = edited.max_size;
    d->trigger = edited.trigger;
    d->action = edited.action;
    std::memcpy(d->parameter, edited.parameter, sizeof d->parameter);
    // Only a different name forces a reload; a change of trigger or action alone keeps the parsed
    // rules.
    if (std::strcmp(d->rule_file, edited.rule_file) != 0) {
        std::memcpy(d->rule_file, edited.rule_file, sizeof d->rule_file);
        d->rules_loaded = 0;  // another file is read at the next message
    }
}

void edit_selected(HWND dialog) {
    list_node* node = first_selected();
    if (!node) return;
    // The sheet works on a copy, so content control never scores with a
    // definition half changed.
    cc_definition copy;
    {
        // Held only for the copy. Holding it while the sheet is open would keep anyone else
        // waiting for the lock until the user finished.
        cc_definitions_lock lock;
        copy = *definition_at(node);
    }
    if (!edit_cc_definition(&copy, dialog)) return;
    {
        cc_definitions_lock lock;
        take_edited_fields(definition_at(node), copy);
        g_changed = true;
        InterlockedExchange(&cc_rules_changed, 1);
    }
    refresh(dialog);
    // The name or enabled state may have changed, so the button label and the information text are
    // brought up to date.
    PostMessageA(dialog, LDU_SELCHANGE, 0, 0);
}

void delete_selected(HWND dialog) {
    list_node* node = first_selected();
    // The question comes first: on Cancel neither files nor list are touched. After OK the files
    // go before the list entry, because their names are read from it.
    if (!node || !delete_cc_definition_files(dialog, definition_at(node))) return;
    {
        cc_definitions_lock lock;
        // The parsed rules are released while the node still leads to their definition; after the
        // removal it could no longer be reached.
        free_cc_rule_set(definition_at(node));
        dlist_remove(definitions(), node);
        g_changed = true;
        InterlockedExchange(&cc_rules_changed, 1);
    }
    refresh(dialog);
}

void move_selected(HWND dialog, bool down) {
    list_node* node = first_selected();
    list_node* other = node ? (down ? node->next : node->prev) : nullptr;
    if (!other) {
        MessageBeep(MB_OK);
        return;
    }
    {
        cc_definitions_lock lock;
        // The contents trade places, not the nodes, so flags and ordinals stay with their rows.
        // With A selected above B, moving down gives B, A while the mark stays on the first row;
        // the select message below therefore moves it to the second, where A now is.
        std::swap(*definition_at(node), *definition_at(other));
        g_changed = true;
        InterlockedExchange(&cc_rules_changed, 1);
    }
    SendMessageA(list_window(dialog), LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(other));
    refresh(dialog);
}

void toggle_enabled(HWND dialog) {
    list_node* node = first_selected();
    if (!node) return;
    {
        cc_definitions_lock lock;
        definition_at(node)->flags ^= CC_ENABLED;
        g_changed = true;
        InterlockedExchange(&cc_rules_changed, 1);
    }
    // Order and count are unchanged, so redrawing the one row is enough.
    SendMessageA(list_window(dialog), LDU_REDRAW_ITEM, static_cast<WPARAM>(node->ordinal),
                 reinterpret_cast<LPARAM>(node));
    PostMessageA(dialog, LDU_SELCHANGE, 0, 0);
}

INT_PTR CALLBACK delete_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        center_window(dialog);
        CheckDlgButton(dialog, IDC_DEL_WHITELIST, g_delete_whitelist ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_DEL_BLACKLIST, g_delete_blacklist ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_DEL_RULES, g_delete_rules ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            // The choices are stored only on OK, so a cancelled dialog keeps the earlier ones for
            // next time.
            g_delete_whitelist = IsDlgButtonChecked(dialog, IDC_DEL_WHITELIST) == BST_CHECKED;
            g_delete_blacklist = IsDlgButtonChecked(dialog, IDC_DEL_BLACKLIST) == BST_CHECKED;
            g_delete_rules = IsDlgButtonChecked(dialog, IDC_DEL_RULES) == BST_CHECKED;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

void delete_cc_file(const char* name) {
    // An empty name means that no file is set; without this test the base directory itself would
    // be the path to delete.
    if (!name[0]) return;
    char path[MAX_PATH];
    cc_file_path(path, sizeof path, name);
    DeleteFileA(path);
}

}  // namespace

void cc_file_path(char* out, size_t size, const char* name) {
    // Any backslash, slash or colon marks a path, used as given: "lists\a.txt" is unchanged, while
    // "a.txt" goes to the base directory. If joining fails, the result is empty, which field_path
    // takes as failure.
    if (std::strpbrk(name, "\\/:")) {
        std::snprintf(out, size, "%s", name);
    } else if (!join_path(out, size, base_directory(), name)) {
        out[0] = '\0';
    }
}

int delete_cc_definition_files(HWND owner, const cc_definition* definition) {
    if (DialogBoxParamA(dialog_module(), "SPAMDEL", owner, delete_proc, 0) != IDOK) return 0;
    if (g_delete_whitelist) delete_cc_file(definition->whitelist);
    if (g_delete_blacklist) delete_cc_file(definition->blacklist);
    if (g_delete_rules) delete_cc_file(definition->rule_file);
    // The definition's own file is deleted whatever boxes are checked. Deletion results are not
    // examined, so 1 means that the user agreed, not that each file is gone.
    DeleteFileA(definition->path);
    return 1;
}

extern "C" INT_PTR CALLBACK sd_settings_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        center_window(dialog);
        HWND list = create_listselect_control(dialog, IDC_CC_PLACE, IDC_CC_LIST, 1);
        if (list) SetFocus(list);
        // FALSE keeps the focus just given to the list; TRUE would let Windows move it to the
        // first control.
        return FALSE;
    }
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        if (!setup) return TRUE;
        setup->list = definitions();
        setup->painter = paint_cc_definition;
        setup->style = LDS_BORDER | LDS_SELECT_ON_PRESS | LDS_SUNKEN;
        setup->font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        setup->painter_value = reinterpret_cast<LONG_PTR>(dialog);
        // Selection flags stay in the list between runs, so an earlier choice is kept and the
        // first entry is marked only when there is none.
        if (!first_selected() && definitions()->first) definitions()->first->flags |= LDN_SELECTED;
        // Posted rather than called, so the label and information are filled in after the setup
        // message has returned.
        PostMessageA(dialog, LDU_SELCHANGE, 0, 0);
        return TRUE;
    }
    case LDU_SELCHANGE: selection_changed(dialog); return TRUE;
    // Opening a row acts as the Edit button. It is posted so that the sheet does not run inside
    // the control's notification.
    case LDU_OPEN: PostMessageA(dialog, WM_COMMAND, IDC_CC_EDIT, 0); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_CC_ADD: add_definition(dialog); return TRUE;
        case IDC_CC_EDIT: edit_selected(dialog); return TRUE;
        case IDC_CC_DELETE: delete_selected(dialog); return TRUE;
        case IDC_CC_UP: move_selected(dialog, false); return TRUE;
        case IDC_CC_DOWN: move_selected(dialog, true); return TRUE;
        case IDC_CC_ENABLE: toggle_enabled(dialog); return TRUE;
        case IDC_CC_HELP:
        case IDC_CC_HELP2: open_help_context(dialog, kHelpContext); return TRUE;
        case IDOK:
        case IDCANCEL: EndDialog(dialog, LOWORD(wparam)); return TRUE;
        }
        return FALSE;
    }
    (void)wparam;
    return FALSE;
}

int cc_definitions_dialog() {
    focus_keeper focus;
    g_changed = false;
    INT_PTR result = DialogBoxParamA(dialog_module(), "SPAMX", dialog_owner(), sd_settings_proc, 0);
    if (result != IDOK) return 0;
    if (g_changed) {
        // Locked so that the list cannot change while it is being written.
        cc_definitions_lock lock;
        save_cc_definitions(definitions());
    }
    return 1;
}

void content_control_command(HWND, UINT) { cc_definitions_dialog(); }
