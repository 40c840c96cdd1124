/*
 * Shows a rule list in a dialog and lets the user add, edit, move, switch and delete rules. The
 * caller's list is changed directly, with no copy for Cancel to go back to; the result of
 * run_rule_list_dialog tells the caller whether to keep it. The list's last record must be the
 * RULE_END one, which new rules go in front of and which the commands leave in place. The dialog
 * window holds the list pointer, and both the commands and the row painter fetch it from there.
 * Selection lives in the flags of the list nodes.
 */
#include "mailcore/ui/rules/rule_list_dialog.h"

#include <cstring>
#include <string>
#include <utility>

#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/store/rules/filter_rule.h"
#include "mailcore/ui/controls/headctrl.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/header_list.h"
#include "mailcore/ui/rules/rule_kind_dialogs.h"
#include "mailcore/ui/rules/rule_row_text.h"
#include "mailcore/ui/rules/rules_resources.h"

namespace {

constexpr alloc_id ALLOC_EDITED_RULE = 8000;
constexpr int kHelpContext = 13;

// Pairs an add button with the kind of rule it creates; handle_command searches this table before
// its own switch.
struct add_button {
    int control;
    uint16_t kind;
};
const add_button ADD_BUTTONS[] = {
    {IDC_ADD_HEADER, RULE_HEADER},       {IDC_ADD_EXPRESSION, RULE_EXPRESSION}, {IDC_ADD_ALWAYS, RULE_ALWAYS},
    {IDC_ADD_SIZE, RULE_SIZE},           {IDC_ADD_ATTRIBUTES, RULE_ATTRIBUTE},  {IDC_ADD_LIST_SCAN, RULE_LIST_SCAN},
    {IDC_ADD_ATTACHMENT, RULE_ATTACHMENT}, {IDC_ADD_COMMENT, RULE_COMMENT},     {IDC_ADD_LABEL, RULE_LABEL},
};

list_header* list_of(HWND dialog) { return reinterpret_cast<list_header*>(GetWindowLongPtrA(dialog, DWLP_USER)); }
filter_rule* rule_at(list_header* list, list_node* node) {
    return static_cast<filter_rule*>(dlist_element(list, node));
}

// Several rows may be marked. Commands that work on one rule take the first in list order, while
// toggle_disabled takes them all.
list_node* first_selected(list_header* list) {
    for (list_node* node = list->first; node; node = node->next) {
        if (node->flags & LDN_SELECTED) return node;
    }
    return nullptr;
}

// The kind column holds its longest title with "NOT " after it, and the
// action column the rest of the row, so that neither is cut off in a
// dialog font larger than the columns were measured for.
void fit_columns(HWND dialog, HWND rules) {
    HWND header = GetDlgItem(dialog, IDC_RULES_HEADER);
    HDC dc = GetDC(rules);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    SIZE kind{};
    // The 14 characters are "Attachment" (10) and "NOT " (4), measured in the dialog's font.
    GetTextExtentPoint32A(dc, "AttachmentNOT ", 14, &kind);
    SelectObject(dc, old);
    ReleaseDC(rules, dc);
    int first[2] = {0, 0}, second[2] = {0, 0};
    SendMessageA(header, HDR_GET_COLUMN, 0, reinterpret_cast<LPARAM>(first));
    // Columns are widened when needed, never narrowed. The 8 extra pixels are a margin.
    if (kind.cx + 8 > first[1]) SendMessageA(header, HDR_SET_COLUMN_WIDTH, 0, kind.cx + 8);
    // Asked for after the first column may have grown, so that its position includes the shift.
    SendMessageA(header, HDR_GET_COLUMN, 1, reinterpret_cast<LPARAM>(second));
    RECT client{};
    GetClientRect(rules, &client);
    // The space right of the second column, less a vertical scroll bar. With a client width of
    // 500, a bar of 17 and a second column at 100 that is 200 wide, 183 remain.
    int rest = client.right - GetSystemMetrics(SM_CXVSCROLL) - (second[0] + second[1]);
    int third[2] = {0, 0};
    SendMessageA(header, HDR_GET_COLUMN, 2, reinterpret_cast<LPARAM>(third));
    if (rest > third[1]) SendMessageA(header, HDR_SET_COLUMN_WIDTH, 2, rest);
    InvalidateRect(header, nullptr, TRUE);
}

void refresh(HWND dialog) { SendDlgItemMessageA(dialog, IDC_RULES_LIST, LDU_REFRESH, 0, 0); }

void draw_cell(HDC dc, const RECT& cell, const std::string& text, UINT format = DT_LEFT) {
    // DrawTextA gets a copy of the rectangle, and DT_NOPREFIX shows an ampersand in a rule's text
    // as it is.
    RECT box = cell;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
              format | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
}

// Called by the list control for one row. dialog_value is the dialog handle handed over in
// LDU_SETUP, through which the list and the column header are found.
void paint_rule_row(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR dialog_value) {
    paint_list_item_background(dc, row, selected);
    // A row without a rule gets its background and nothing else.
    if (!node) return;
    HWND dialog = reinterpret_cast<HWND>(dialog_value);
    list_header* list = list_of(dialog);
    const filter_rule& rule = *rule_at(list, node);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    if (rule.kind == RULE_END) {
        draw_cell(dc, *row, "(End of List)", DT_CENTER);
    } else {
        // A selected row keeps the text colour already set, so that it stays readable on the
        // selection background. For other rows disabled comes first: a disabled label is grey, not
        // green.
        if (!selected) {
            if (rule.flags & RULE_DISABLED) {
                SetTextColor(dc, GetNearestColor(dc, RGB(128, 128, 128)));
            } else if (rule.kind == RULE_LABEL) {
                SetTextColor(dc, RGB(0, 128, 0));
            } else if (rule.kind == RULE_COMMENT) {
                SetTextColor(dc, GetNearestColor(dc, RGB(0, 128, 128)));
            }
        }
        HWND header = GetDlgItem(dialog, IDC_RULES_HEADER);
        RECT kind_cell, contents_cell, action_cell;
        listselect_column_rect(header, 0, row, &kind_cell);
        listselect_column_rect(header, 1, row, &contents_cell);
        listselect_column_rect(header, 2, row, &action_cell);
        draw_cell(dc, kind_cell, rule_kind_title(rule.kind));
        draw_cell(dc, contents_cell, rule_contents_text(rule));
        if (rule.flags & RULE_NOT) {
            COLORREF before = SetTextColor(dc, RGB(192, 0, 0));
            // The mark stands at the right edge of the kind column, which fit_columns made wide
            // enough for both texts. It is red on selected rows too.
            RECT not_cell{kind_cell.left, row->top, contents_cell.left, row->bottom};
            draw_cell(dc, not_cell, "NOT ", DT_RIGHT);
            SetTextColor(dc, before);
        }
        std::string action = rule_action_text(rule);
        if (!action.empty()) {
            COLORREF before = GetTextColor(dc);
            // Blue marks the two actions that lead to other rules. It replaces the row's colour,
            // even the grey of a disabled rule.
            if (!selected && (rule.action == ACT_CALL || rule.action == ACT_GOTO)) SetTextColor(dc, RGB(0, 0, 192));
            draw_cell(dc, action_cell, action);
            SetTextColor(dc, before);
        }
    }
    SetBkMode(dc, old_mode);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

// Starts from a zeroed rule and inserts it only after OK. It goes in front of the first selected
// record: with A, B, End and B selected, adding X and then Y gives A, X, Y, B, End, as long as B
// stays selected.
void add_rule(HWND dialog, list_header* list, uint16_t kind) {
    filter_rule rule{};
    rule.kind = kind;
    if (!edit_rule_record(dialog, &rule)) return;
    list_node* before = first_selected(list);
    if (!before) before = list->last;  // the end-of-list record
    dlist_insert_before(list, before, &rule, ALLOC_EDITED_RULE);
    refresh(dialog);
}

// The record is edited where it lies in the list; edit_rule_record leaves it alone on Cancel.
void edit_selected(HWND dialog, list_header* list) {
    list_node* node = first_selected(list);
    if (!node || rule_at(list, node)->kind == RULE_END) return;
    if (edit_rule_record(dialog, rule_at(list, node))) refresh(dialog);
}

// Exchanges two neighbouring rules with their marks, so the selection moves
// with the rule.
void exchange(list_header* list, list_node* a, list_node* b) {
    // The contents trade places and the nodes stay linked as they are, so pointers to the nodes
    // remain valid but now lead to the other rule.
    std::swap(*rule_at(list, a), *rule_at(list, b));
    std::swap(a->flags, b->flags);
}

void move_selected(HWND dialog, list_header* list, bool down) {
    list_node* node = first_selected(list);
    list_node* other = node ? (down ? node->next : node->prev) : nullptr;
    // Besides the two ends of the list, the end record blocks a move: the last real rule cannot go
    // down past it.
    if (!node || !other || rule_at(list, node)->kind == RULE_END || rule_at(list, other)->kind == RULE_END) {
        MessageBeep(MB_OK);
        return;
    }
    exchange(list, node, other);
    refresh(dialog);
}

void toggle_not(HWND dialog, list_header* list) {
    list_node* node = first_selected(list);
    if (!node || rule_at(list, node)->kind == RULE_END) return;
    rule_at(list, node)->flags ^= RULE_NOT;
    // The row's position and height do not change, so redrawing this one row is enough.
    SendDlgItemMessageA(dialog, IDC_RULES_LIST, LDU_REDRAW_ITEM, static_cast<WPARAM>(node->ordinal),
                        reinterpret_cast<LPARAM>(node));
}

// Each selected rule flips its own state, so a mixed selection stays mixed with the states
// reversed.
void toggle_disabled(HWND dialog, list_header* list) {
    for (list_node* node = list->first; node; node = node->next) {
        if ((node->flags & LDN_SELECTED) && rule_at(list, node)->kind != RULE_END) {
            rule_at(list, node)->flags ^= RULE_DISABLED;
        }
    }
    refresh(dialog);
}

void delete_selected(HWND dialog, list_header* list) {
    list_node* node = first_selected(list);
    if (!node || rule_at(list, node)->kind == RULE_END) return;
    dlist_remove(list, node);
    refresh(dialog);
}

// Removes from the front until the end record is first, which leaves a list that add_rule can
// still insert into.
void clear_rules(HWND dialog, list_header* list) {
    while (list->first && rule_at(list, list->first)->kind != RULE_END) dlist_remove(list, list->first);
    refresh(dialog);
}

bool handle_command(HWND dialog, list_header* list, int id) {
    for (const add_button& button : ADD_BUTTONS) {
        if (button.control == id) {
            add_rule(dialog, list, button.kind);
            return true;
        }
    }
    switch (id) {
    case IDC_RULE_NOT: toggle_not(dialog, list); return true;
    case IDC_RULE_UP: move_selected(dialog, list, false); return true;
    case IDC_RULE_DOWN: move_selected(dialog, list, true); return true;
    case IDC_RULE_ENABLE: toggle_disabled(dialog, list); return true;
    case IDC_RULE_EDIT: edit_selected(dialog, list); return true;
    case IDC_RULE_DELETE: delete_selected(dialog, list); return true;
    case IDC_RULES_CLEAR: clear_rules(dialog, list); return true;
    case IDC_RULES_HELP: open_help_context(dialog, kHelpContext); return true;
    case IDOK:
    // The button's id becomes the dialog's result, which run_rule_list_dialog compares with IDOK.
    case IDCANCEL: EndDialog(dialog, id); return true;
    default: return false;
    }
}

}  // namespace

extern "C" INT_PTR CALLBACK erule_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    list_header* list = list_of(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        // Stored before the list control is created, because LDU_SETUP and paint_rule_row get the
        // list from the dialog.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        list = reinterpret_cast<list_header*>(lparam);
        apply_dialog_font(dialog);
        center_window(dialog);
        HWND rules = create_header_list(dialog, IDC_RULES_PLACE, IDC_RULES_FRAME, IDC_RULES_HEADER, IDC_RULES_LIST, 0);
        if (rules) fit_columns(dialog, rules);
        if (rules && list->first) {
            SendMessageA(rules, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(list->first));
            SetFocus(rules);
            // FALSE tells the dialog manager that the focus has been set here; TRUE below lets it
            // choose the first control.
            return FALSE;
        }
        return TRUE;
    }
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        if (!setup || !list) return TRUE;
        // Marks the first record, so that the commands have a rule to work on from the start.
        if (list->first) list->first->flags |= LDN_SELECTED;
        setup->list = list;
        setup->line_height = 0;
        setup->painter = paint_rule_row;
        setup->style = LDS_SELECT_ON_PRESS;
        setup->font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        // Comes back to paint_rule_row as its last argument.
        setup->painter_value = reinterpret_cast<LONG_PTR>(dialog);
        return TRUE;
    }
    case LDU_OPEN:
        if (list) edit_selected(dialog, list);
        return TRUE;
    case WM_COMMAND:
        if (!list || HIWORD(wparam) != BN_CLICKED) return FALSE;
        return handle_command(dialog, list, LOWORD(wparam)) ? TRUE : FALSE;
    default: return FALSE;
    }
}

// Returns 1 for OK and 0 otherwise, including when the dialog could not be created. After 0 the
// list may still hold changes made before Cancel, so the caller should discard it.
int run_rule_list_dialog(list_header* list, HWND owner) {
    if (!list) return 0;
    focus_keeper focus;
    return DialogBoxParamA(dialog_module(), "RULES", owner, erule_proc, reinterpret_cast<LPARAM>(list)) == IDOK ? 1
                                                                                                           : 0;
}
