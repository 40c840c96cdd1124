/*
 * Turns a rule action into the question it needs and writes the answer back into the rule's
 * parameter buffer. ask_rule_parameter picks by action a text prompt, the file chooser, the
 * printer chooser or a two-field dialog run by pair_proc. The file, printer and two-field paths
 * work on a copy and write to the caller's buffer only after the user confirms.
 * shown_rule_parameter goes the other way and gives the text to display for a stored parameter.
 */
#include "mailcore/ui/rules/rule_parameter_prompts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/store/rules/filter_rule.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/file_name_chooser.h"
#include "mailcore/ui/framework/printer_chooser.h"
#include "mailcore/ui/framework/prompts.h"
#include "mailcore/ui/framework/text_file_editor.h"
#include "mailcore/ui/rules/rules_resources.h"

namespace {

// Indexed by the colour number stored in a Highlight parameter, so the order must stay.
// shown_rule_parameter checks for 0 to 14 to match these entries.
const char* const HIGHLIGHT_COLOURS[] = {
    "Black/none", "Bright red",     "Dark red",     "Bright green", "Dark green",
    "Bright yellow", "Dark yellow", "Bright blue",  "Dark blue",    "Bright magenta",
    "Dark magenta", "Bright cyan",  "Dark cyan",    "Pale grey",    "Dark grey",
};

// The two fields of GTXT2 (message, user) and GTXT3 (file, address).
struct pair_prompt {
    // Lives on the stack of ask_pair while the modal dialog runs. Here first is the part after the
    // colon and second the part before it.
    std::string first, second;
};

// Fills both fields from the pair and copies them back on IDOK only, so a cancelled dialog leaves
// the pair as it was.
INT_PTR CALLBACK pair_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null until WM_INITDIALOG has stored it, since a dialog gets some messages earlier. Only the
    // IDOK branch relies on the stored value.
    auto* pair = reinterpret_cast<pair_prompt*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        pair = reinterpret_cast<pair_prompt*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        apply_dialog_font(dialog);
        center_window(dialog);
        // Two bytes fewer than the buffer leaves room for the colon and the terminating null when
        // the other field is empty.
        SendDlgItemMessageA(dialog, IDC_PROMPT_FIRST, EM_LIMITTEXT, kRuleParameterSize - 2, 0);
        SendDlgItemMessageA(dialog, IDC_PROMPT_SECOND, EM_LIMITTEXT, kRuleParameterSize - 2, 0);
        SetDlgItemTextA(dialog, IDC_PROMPT_FIRST, pair->first.c_str());
        SetDlgItemTextA(dialog, IDC_PROMPT_SECOND, pair->second.c_str());
        return TRUE;
    case WM_COMMAND: {
        char text[kRuleParameterSize];
        switch (LOWORD(wparam)) {
        case IDC_PROMPT_EDIT_FILE:
            // Edits the file named in the field at this moment, before OK has stored it in the
            // pair.
            GetDlgItemTextA(dialog, IDC_PROMPT_FIRST, text, sizeof text);
            edit_text_file(text);
            return TRUE;
        case IDOK:
            GetDlgItemTextA(dialog, IDC_PROMPT_FIRST, text, sizeof text);
            pair->first = text;
            GetDlgItemTextA(dialog, IDC_PROMPT_SECOND, text, sizeof text);
            pair->second = text;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

// Runs GTXT2 or GTXT3 on a parameter "a:b"; the answer "second:first".
int ask_pair(HWND owner, const char* dialog_name, char* parameter) {
    // strnlen keeps the read inside the buffer even when the parameter fills it without a
    // terminating null.
    std::string now(parameter, strnlen(parameter, kRuleParameterSize));
    size_t colon = now.find(':');
    pair_prompt pair;
    // Splits at the first colon only, so later ones stay in the first field: "joe:C:\a.txt" gives
    // second "joe" and first "C:\a.txt". Without a colon the whole text goes to the first field.
    if (colon != std::string::npos) {
        pair.second = now.substr(0, colon);
        pair.first = now.substr(colon + 1);
    } else {
        pair.first = now;
    }
    if (DialogBoxParamA(dialog_module(), dialog_name, owner, pair_proc, reinterpret_cast<LPARAM>(&pair)) != IDOK)
        return 0;
    // The colon is written even when second is empty, so the next call splits the text at the same
    // place. snprintf cuts a joined text that is longer than the buffer.
    std::snprintf(parameter, kRuleParameterSize, "%s:%s", pair.second.c_str(), pair.first.c_str());
    return 1;
}

// The chooser works on a copy, so a cancelled choice cannot disturb the parameter.
int ask_file(char* parameter, int mode, int title_id) {
    char path[kRuleParameterSize];
    std::snprintf(path, sizeof path, "%s", parameter);
    if (!choose_file_name(path, sizeof path, mode, title_id)) return 0;
    std::snprintf(parameter, kRuleParameterSize, "%s", path);
    return 1;
}

// Hands the parameter itself to the prompt and passes its result on, unlike ask_file, which goes
// through a copy.
int ask_text(char* parameter, int title_id, const char* dialog_name) {
    return prompt_text_dialog(parameter, title_id, kRuleParameterSize, 0, dialog_name);
}

}  // namespace

// Actions without a case, such as ACT_HIGHLIGHT, end in the default and return 0 with no prompt.
int ask_rule_parameter(HWND owner, int action, char* parameter) {
    switch (action) {
    case ACT_COPY: return ask_text(parameter, IDS_COPY_USER, "GTXT");
    case ACT_MOVE: return ask_text(parameter, IDS_MOVE_USER, "GTXT");
    case ACT_FORWARD: return ask_text(parameter, IDS_FORWARD_TO, "GTXT");
    case ACT_ADD_TO_LIST: return ask_text(parameter, IDS_ADD_TO_LIST, "GTXT");
    case ACT_REMOVE_FROM_LIST: return ask_text(parameter, IDS_REMOVE_FROM_LIST, "GTXT");
    case ACT_RUN: return ask_text(parameter, IDS_RUN_COMMAND, "GTXT");
    case ACT_CALL: return ask_text(parameter, IDS_CALL_LABEL, "GTXT");
    case ACT_GOTO: return ask_text(parameter, IDS_GOTO_LABEL, "GTXT");
    case ACT_DIALOG: return ask_text(parameter, IDS_CONSOLE_TEXT, "GTXT");
    case ACT_RUN_DAEMON: return ask_text(parameter, IDS_DAEMON_NAME, "GTXT");
    case ACT_WAIT_FILE: return ask_text(parameter, IDS_WAIT_FILE, "GTXT4");
    case ACT_ADD_HEADER: return ask_text(parameter, IDS_ADD_HEADER, "GTXT5");
    case ACT_SAVE_ATTACHMENT: return ask_text(parameter, 0, "GTXT6");
    case ACT_EXTRACT: return ask_file(parameter, CHOOSE_SAVE, 0);
    case ACT_APPEND:
    case ACT_SEND_TEXT_FILE:
    case ACT_SEND_BINARY_FILE:
    case ACT_PLAY_SOUND:
    case ACT_SEND_TEMPLATE: return ask_file(parameter, CHOOSE_EXISTING, 0);
    case ACT_INSERT_TEXT: return ask_file(parameter, CHOOSE_EXISTING, IDS_INSERT_TEXT_FILE);
    case ACT_PRINT: {
        char printer[kRuleParameterSize];
        std::snprintf(printer, sizeof printer, "%s", parameter);
        // The printer chooser reports IDOK, not 1, so its result is translated here to the 1 or 0
        // that callers get.
        if (choose_printer(printer, sizeof printer) != IDOK) return 0;
        std::snprintf(parameter, kRuleParameterSize, "%s", printer);
        return 1;
    }
    case ACT_BROADCAST: return ask_pair(owner, "GTXT2", parameter);
    case ACT_SEND_MESSAGE: return ask_pair(owner, "GTXT3", parameter);
    default: return 0;
    }
}

// Returns either a constant string or the parameter pointer itself, so the result must not outlive
// or be kept across changes to the caller's buffer.
const char* shown_rule_parameter(int action, const char* parameter) {
    if (action == ACT_PRINT && !parameter[0]) return "[Default Printer]";
    // The digit test keeps out empty text, signs and leading blanks, which strtol would accept.
    // The check on end then rejects text such as "3x". "7" is shown as "Bright blue", while "15"
    // is out of range and is shown as typed.
    if (action == ACT_HIGHLIGHT && parameter[0] >= '0' && parameter[0] <= '9') {
        char* end = nullptr;
        long colour = std::strtol(parameter, &end, 10);
        if (*end == '\0' && colour >= 0 && colour <= 14) return HIGHLIGHT_COLOURS[colour];
    }
    return parameter;
}
