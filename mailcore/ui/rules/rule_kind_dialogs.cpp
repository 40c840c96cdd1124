/*
 * Edits one rule through a dialog template chosen by the rule's kind, or through a text prompt for
 * labels and comments. edit_rule_record copies the rule into a kind_dialog, and one dialog
 * procedure serves the templates. At the start it fills the action box, loads the fields and shows
 * the parameter, in that order, because the parameter display depends on the chosen action. The
 * parameter changes in the working copy at once, the other fields are read at OK, and the caller's
 * rule is overwritten only then.
 */
#include "mailcore/ui/rules/rule_kind_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/ellipsis.h"
#include "mailcore/ui/framework/prompts.h"
#include "mailcore/ui/rules/rule_parameter_prompts.h"
#include "mailcore/ui/rules/rules_resources.h"

namespace {

constexpr int kHelpContext = 13;

// Ties a check box to the bits it stands for. load_fields and store_fields walk the same tables,
// so a new box needs just a table entry and its control.
struct check_bit {
    int control;
    uint32_t value;
};
const check_bit HEADER_BOXES[] = {{IDC_HDR_FROM, HDR_FROM},     {IDC_HDR_TO, HDR_TO},
                                  {IDC_HDR_CC, HDR_CC},         {IDC_HDR_SUBJECT, HDR_SUBJECT},
                                  {IDC_HDR_REPLY_TO, HDR_REPLY_TO}, {IDC_HDR_SENDER, HDR_SENDER},
                                  {IDC_HDR_EXACT, HDR_EXACT}};
// A value may hold several bits. Any one of them ticks the box, and OK stores them all: a rule
// with the value 1 shows the second box ticked and comes back with 0x20800003.
const check_bit ATTRIBUTE_BOXES[] = {{IDC_ATTR_URGENT, 0x400000},  {IDC_ATTR_MULTIPART, 0x20800003},
                                     {IDC_ATTR_ENCRYPTED, 4},      {IDC_ATTR_HTML, 0x200},
                                     {IDC_ATTR_MIME, 0x80000},     {IDC_ATTR_NON_LOCAL, 0x2000000}};

// Cancel simply drops this copy, so the procedure may change it freely.
struct kind_dialog {
    filter_rule rule;  // the working copy
};

// Null until WM_INITDIALOG has stored the pointer.
kind_dialog* state_of(HWND dialog) { return reinterpret_cast<kind_dialog*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

bool ticked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void tick(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Puts a fixed-width record field into a control. The text may fill the whole width without a
// terminator, so strnlen bounds the read and the precision bounds the copy. The limit of width - 1
// typed characters leaves room for the terminator when the field is read back.
void set_field(HWND dialog, int id, const char* text, int width) {
    char copy[kRuleTextSize + 1];
    std::snprintf(copy, sizeof copy, "%.*s", static_cast<int>(strnlen(text, static_cast<size_t>(width))), text);
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(width - 1), 0);
    SetDlgItemTextA(dialog, id, copy);
}

// The action chosen in the combo box, by its long name (0 when none).
int chosen_action(HWND dialog) {
    char text[128] = "";
    GetDlgItemTextA(dialog, IDC_RULE_ACTION, text, sizeof text);
    for (int action = 0; action_long_name(action); ++action) {
        if (std::strcmp(text, action_long_name(action)) == 0) return action;
    }
    return 0;
}

// Shows the parameter as it reads for the action now chosen in the box, which can differ from
// rule.action until OK. The shortened text is for display; the full one stays in the rule.
void show_parameter(HWND dialog, const filter_rule& rule) {
    HWND field = GetDlgItem(dialog, IDC_RULE_PARAMETER);
    const char* text = shown_rule_parameter(chosen_action(dialog), rule.parameter);
    RECT place;
    GetClientRect(field, &place);
    place.right -= 4;
    HDC dc = GetDC(field);
    // The width must be measured in the field's own font. The old font goes back before the device
    // context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0)));
    // Four extra bytes hold the three dots and the terminator.
    std::vector<char> fitted(std::strlen(text) + 4);
    fit_text_with_ellipsis(fitted.data(), text, &place, dc, 0, 0);
    SelectObject(dc, old);
    ReleaseDC(field, dc);
    SetWindowTextA(field, fitted.data());
}

void fill_actions(HWND dialog, const filter_rule& rule) {
    HWND combo = GetDlgItem(dialog, IDC_RULE_ACTION);
    for (int action = 0; action_long_name(action); ++action) {
        // These two actions are offered for attachment rules and left out for other kinds.
        bool attachment_only = action == ACT_SAVE_ATTACHMENT || action == ACT_DELETE_ATTACHMENT;
        if (attachment_only && rule.kind != RULE_ATTACHMENT) continue;
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(action_long_name(action)));
    }
    const char* current = action_long_name(rule.action);
    // The exact search starts before the first entry, so it covers the whole box and a name that
    // merely begins another one does not match. If the rule's action is not offered, the first
    // entry is selected.
    LRESULT index = current ? SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(current))
                            : CB_ERR;
    SendMessageA(combo, CB_SETCURSEL, index == CB_ERR ? 0 : static_cast<WPARAM>(index), 0);
}

// Shows the part of the condition that belongs to the rule's kind; store_fields is the reverse. A
// kind without a case, such as RULE_ALWAYS, has no condition fields, just an action.
void load_fields(HWND dialog, const filter_rule& rule) {
    const rule_condition& c = rule.condition;
    switch (rule.kind) {
    case RULE_HEADER:
        for (const check_bit& box : HEADER_BOXES) tick(dialog, box.control, (c.header.mask & box.value) != 0);
        set_field(dialog, IDC_RULE_TEXT, c.header.text, kRuleTextSize);
        break;
    case RULE_EXPRESSION: {
        set_field(dialog, IDC_RULE_TEXT, c.expression.pattern, kRuleTextSize);
        // A scope other than body or both is shown as headers, so one button is always set.
        int radio = c.expression.scope == SCOPE_BODY ? IDC_SCOPE_BODY
                    : c.expression.scope == SCOPE_BOTH ? IDC_SCOPE_BOTH
                                                       : IDC_SCOPE_HEADERS;
        CheckRadioButton(dialog, IDC_SCOPE_HEADERS, IDC_SCOPE_BOTH, radio);
        break;
    }
    case RULE_SIZE: {
        // The sign alone decides: negative means smaller, zero and positive mean larger.
        CheckRadioButton(dialog, IDC_SIZE_LARGER, IDC_SIZE_SMALLER,
                         c.size.comparison < 0 ? IDC_SIZE_SMALLER : IDC_SIZE_LARGER);
        char bytes[16];
        // The size is stored signed but shown unsigned: 3000000000 is held as -1294967296 and
        // appears as 3000000000 again. Ten digits are the most that can occur, which 16 bytes hold
        // easily.
        std::snprintf(bytes, sizeof bytes, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(c.size.bytes)));
        SetDlgItemTextA(dialog, IDC_SIZE_BYTES, bytes);
        break;
    }
    case RULE_ATTRIBUTE:
        for (const check_bit& box : ATTRIBUTE_BOXES) {
            tick(dialog, box.control, (static_cast<uint32_t>(c.value) & box.value) != 0);
        }
        break;
    case RULE_LIST_SCAN: set_field(dialog, IDC_RULE_TEXT, c.text, kRuleTextSize); break;
    case RULE_ATTACHMENT: {
        // The low two bits choose the part of the name to compare; the list and pattern flags are
        // tested separately below.
        uint32_t part = c.attachment.mode & 3;
        CheckRadioButton(dialog, IDC_ATT_FULL_NAME, IDC_ATT_EXTENSION,
                         part == ATT_FULL_NAME   ? IDC_ATT_FULL_NAME
                         : part == ATT_NAME_PART ? IDC_ATT_NAME_PART
                                                 : IDC_ATT_EXTENSION);
        set_field(dialog, IDC_ATT_PATTERN, c.attachment.pattern, kAttachmentPatternSize);
        tick(dialog, IDC_ATT_LIST, c.attachment.mode & ATT_LIST);
        tick(dialog, IDC_ATT_REGEX, c.attachment.mode & ATT_PATTERN);
        break;
    }
    default: break;
    }
}

// Reads the controls back into the working copy. Masks are rebuilt from zero, so they hold just
// what the boxes say. Text reads are limited by the field's size and always leave a terminator.
void store_fields(HWND dialog, filter_rule* rule) {
    rule_condition& c = rule->condition;
    switch (rule->kind) {
    case RULE_HEADER:
        c.header.mask = 0;
        for (const check_bit& box : HEADER_BOXES) {
            if (ticked(dialog, box.control)) c.header.mask |= box.value;
        }
        GetDlgItemTextA(dialog, IDC_RULE_TEXT, c.header.text, sizeof c.header.text);
        break;
    case RULE_EXPRESSION:
        GetDlgItemTextA(dialog, IDC_RULE_TEXT, c.expression.pattern, sizeof c.expression.pattern);
        c.expression.scope = ticked(dialog, IDC_SCOPE_BODY)   ? SCOPE_BODY
                             : ticked(dialog, IDC_SCOPE_BOTH) ? SCOPE_BOTH
                                                              : SCOPE_HEADERS;
        break;
    case RULE_SIZE: {
        char bytes[16] = "";
        GetDlgItemTextA(dialog, IDC_SIZE_BYTES, bytes, sizeof bytes);
        c.size.comparison = ticked(dialog, IDC_SIZE_SMALLER) ? -1 : 1;
        // A blank or non-numeric entry gives 0.
        c.size.bytes = static_cast<int32_t>(std::strtoul(bytes, nullptr, 10));
        break;
    }
    case RULE_ATTRIBUTE: {
        uint32_t mask = 0;
        for (const check_bit& box : ATTRIBUTE_BOXES) {
            if (ticked(dialog, box.control)) mask |= box.value;
        }
        c.value = static_cast<int32_t>(mask);
        break;
    }
    case RULE_LIST_SCAN: GetDlgItemTextA(dialog, IDC_RULE_TEXT, c.text, sizeof c.text); break;
    case RULE_ATTACHMENT: {
        uint32_t mode = ticked(dialog, IDC_ATT_FULL_NAME)   ? ATT_FULL_NAME
                        : ticked(dialog, IDC_ATT_NAME_PART) ? ATT_NAME_PART
                                                            : ATT_EXTENSION;
        if (ticked(dialog, IDC_ATT_LIST)) mode |= ATT_LIST;
        if (ticked(dialog, IDC_ATT_REGEX)) mode |= ATT_PATTERN;
        c.attachment.mode = mode;
        GetDlgItemTextA(dialog, IDC_ATT_PATTERN, c.attachment.pattern, sizeof c.attachment.pattern);
        break;
    }
    default: break;
    }
    rule->action = static_cast<uint16_t>(chosen_action(dialog));
    // Clears the whole parameter, not just its first byte, so no earlier text is left in the
    // record.
    if (rule->action == ACT_DELETE_ATTACHMENT) std::memset(rule->parameter, 0, sizeof rule->parameter);
}

INT_PTR CALLBACK kind_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    kind_dialog* state = state_of(dialog);
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<kind_dialog*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        apply_dialog_font(dialog);
        center_window(dialog);
        fill_actions(dialog, state->rule);
        load_fields(dialog, state->rule);
        show_parameter(dialog, state->rule);
        return TRUE;
    case WM_COMMAND:
        // Commands can arrive before WM_INITDIALOG has stored the state.
        if (!state) return FALSE;
        switch (LOWORD(wparam)) {
        case IDC_RULE_ACTION:
            if (HIWORD(wparam) == CBN_SELCHANGE) {
                // Clearing happens on selection, so going back to another action finds the
                // parameter blank. Cancel still keeps the caller's parameter.
                if (chosen_action(dialog) == ACT_DELETE_ATTACHMENT) state->rule.parameter[0] = '\0';
                show_parameter(dialog, state->rule);
            }
            return TRUE;
        case IDC_RULE_SET_PARAMETER:
            if (ask_rule_parameter(dialog, chosen_action(dialog), state->rule.parameter)) {
                // Makes sure the parameter is terminated before show_parameter measures it as a
                // string.
                state->rule.parameter[kRuleParameterSize - 1] = '\0';
                show_parameter(dialog, state->rule);
            }
            return TRUE;
        case IDC_RULE_HELP: open_help_context(dialog, kHelpContext); return TRUE;
        case IDOK:
            store_fields(dialog, &state->rule);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Null stands for a kind that has no dialog; edit_rule_record then returns 0 without showing
// anything.
const char* dialog_of(int kind) {
    switch (kind) {
    case RULE_HEADER: return "R1";
    case RULE_EXPRESSION: return "R2";
    case RULE_ALWAYS: return "R3";
    case RULE_SIZE: return "R4";
    case RULE_ATTRIBUTE: return "R5";
    case RULE_LIST_SCAN: return "R6";
    case RULE_ATTACHMENT: return "R7";
    default: return nullptr;
    }
}

}  // namespace

// On a result of 0 the caller's rule is untouched, so callers can pass a record that is still in a
// list.
int edit_rule_record(HWND owner, filter_rule* rule) {
    if (!rule) return 0;
    if (rule->kind == RULE_LABEL || rule->kind == RULE_COMMENT) {
        char text[kRuleTextSize];
        // The prompt works on a terminated copy, since the stored text may fill its field
        // completely.
        std::snprintf(text, sizeof text, "%.*s", static_cast<int>(strnlen(rule->condition.text, kRuleTextSize)),
                      rule->condition.text);
        if (!prompt_text(text, rule->kind == RULE_LABEL ? IDS_LABEL_NAME : IDS_COMMENT_TEXT, sizeof text, 0)) return 0;
        // Without this the tail of a longer old text would stay in the record: "Weekend" changed
        // to "Run" would leave "end" behind the terminator.
        std::memset(rule->condition.text, 0, sizeof rule->condition.text);
        std::snprintf(rule->condition.text, sizeof rule->condition.text, "%s", text);
        return 1;
    }
    const char* name = dialog_of(rule->kind);
    if (!name) return 0;
    kind_dialog state{*rule};
    focus_keeper focus;
    if (DialogBoxParamA(dialog_module(), name, owner, kind_proc, reinterpret_cast<LPARAM>(&state)) != IDOK) return 0;
    *rule = state.rule;
    return 1;
}
