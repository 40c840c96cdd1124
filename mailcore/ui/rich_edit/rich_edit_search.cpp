/*
 * Runs the modal find and replace dialog and does the searching for it. run_rich_edit_search
 * passes a search_state to search_proc, which stores the typed texts in two globals at each button
 * click and then calls the search functions. These keep no position of their own: the editor's
 * selection is where a search starts and where its result is shown. Searches go through find_from,
 * which takes a character range and leaves the selection alone.
 */
#include "mailcore/ui/rich_edit/rich_edit_search.h"

#include <commdlg.h>
#include <richedit.h>

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/rich_edit/rich_edit_resources.h"

namespace {

// Lives on the stack of run_rich_edit_search, which is enough because the dialog is modal.
struct search_state {
    HWND editor;
    bool replace;
};

// The last texts, offered again at the next search.
std::string g_find, g_replacement;

// The control is Unicode; texts go to it as such, so no conversion of the
// message depends on how its window was made.
std::wstring wide(const std::string& text) {
    // The first call only measures. For an empty text it returns 0, and the result is an empty
    // string.
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

// Searches forward from one character position to another, where -1 as the end means the end of
// the text. Returns the start of the match, or a negative number, in which case *found is left as
// it was.
LONG find_from(HWND editor, const std::string& text, bool match_case, LONG from, LONG to, CHARRANGE* found) {
    std::wstring what = wide(text);
    FINDTEXTEXW request{};
    request.chrg.cpMin = from;
    request.chrg.cpMax = to;
    request.lpstrText = what.c_str();
    WPARAM flags = FR_DOWN | (match_case ? FR_MATCHCASE : 0);
    LONG at = static_cast<LONG>(SendMessageW(editor, EM_FINDTEXTEXW, flags, reinterpret_cast<LPARAM>(&request)));
    if (at >= 0) *found = request.chrgText;
    return at;
}

std::string item_text(HWND dialog, int id) {
    char text[256] = "";
    // Text beyond 255 characters is cut off.
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void not_found(HWND dialog) {
    char text[128] = "";
    LoadStringA(dialog_module(), IDS_SEARCH_NOT_FOUND, text, sizeof text);
    MessageBoxA(dialog, text, "Find", MB_OK | MB_ICONINFORMATION);
}

INT_PTR CALLBACK search_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<search_state*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<search_state*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        apply_dialog_font(dialog);
        center_window(dialog);
        SetWindowTextA(dialog, state->replace ? "Replace" : "Find");
        // Both searches share one dialog template; a plain find hides the controls it has no use
        // for.
        for (int id : {IDC_SEARCH_REPLACE_LABEL, IDC_SEARCH_REPLACE, IDC_SEARCH_REPLACE_ONE, IDC_SEARCH_REPLACE_ALL}) {
            ShowWindow(GetDlgItem(dialog, id), state->replace ? SW_SHOW : SW_HIDE);
        }
        SetDlgItemTextA(dialog, IDC_SEARCH_FIND, g_find.c_str());
        SetDlgItemTextA(dialog, IDC_SEARCH_REPLACE, g_replacement.c_str());
        return TRUE;
    }
    case WM_COMMAND: {
        // Edit fields also send WM_COMMAND when their text changes, even while WM_INITDIALOG fills
        // them. Without this test, filling the find field would overwrite g_replacement from a
        // replace field that is still blank.
        if (HIWORD(wparam) != BN_CLICKED) return FALSE;
        // Both texts are taken before the button is looked at, so they are remembered after Cancel
        // too.
        g_find = item_text(dialog, IDC_SEARCH_FIND);
        g_replacement = item_text(dialog, IDC_SEARCH_REPLACE);
        const bool match_case = IsDlgButtonChecked(dialog, IDC_SEARCH_CASE) == BST_CHECKED;
        switch (LOWORD(wparam)) {
        case IDC_SEARCH_NEXT:
            if (!g_find.empty() && !rich_edit_find_next(state->editor, g_find, match_case)) not_found(dialog);
            return TRUE;
        case IDC_SEARCH_REPLACE_ONE: {
            if (g_find.empty()) return TRUE;
            // The selection is replaced when it is what is looked for.
            CHARRANGE selection{};
            SendMessageA(state->editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
            CHARRANGE found{};
            // The search is confined to the selection and must cover it exactly: with characters
            // 10 to 13 selected, the match has to start at 10 and end at 13. This way the case
            // option applies here as well. Otherwise nothing is replaced and the click just moves
            // on to the next occurrence.
            if (selection.cpMax > selection.cpMin &&
                find_from(state->editor, g_find, match_case, selection.cpMin, selection.cpMax, &found) ==
                    selection.cpMin &&
                found.cpMax == selection.cpMax) {
                std::wstring replacement = wide(g_replacement);
                SendMessageW(state->editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(replacement.c_str()));
            }
            // After a replacement the caret stands behind the new text, so the search goes on from
            // there.
            if (!rich_edit_find_next(state->editor, g_find, match_case)) not_found(dialog);
            return TRUE;
        }
        case IDC_SEARCH_REPLACE_ALL:
            if (!g_find.empty() && rich_edit_replace_all(state->editor, g_find, g_replacement, match_case) == 0) {
                not_found(dialog);
            }
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

}  // namespace

// Looks from the end of the selection to the end of the text, then from the start up to the end of
// the selection. The second range includes the selection itself, so a single occurrence that is
// already selected is found again and gives true. When nothing is found the selection does not
// move.
bool rich_edit_find_next(HWND editor, const std::string& text, bool match_case) {
    CHARRANGE selection{};
    SendMessageA(editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    CHARRANGE found{};
    if (find_from(editor, text, match_case, selection.cpMax, -1, &found) < 0 &&
        find_from(editor, text, match_case, 0, selection.cpMax, &found) < 0) {
        return false;
    }
    SendMessageA(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&found));
    SendMessageA(editor, EM_SCROLLCARET, 0, 0);
    return true;
}

// Works from the start of the text, whatever is selected, and leaves the caret behind the last
// replacement. The dialog does not call it with an empty search text.
int rich_edit_replace_all(HWND editor, const std::string& text, const std::string& replacement, bool match_case) {
    int replaced = 0;
    LONG from = 0;
    const std::wstring with = wide(replacement);
    CHARRANGE found{};
    // Closes the current typing group, so undoing the first replacement does not take earlier
    // typing with it.
    SendMessageA(editor, EM_STOPGROUPTYPING, 0, 0);
    while (find_from(editor, text, match_case, from, -1, &found) >= 0) {
        SendMessageA(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&found));
        SendMessageW(editor, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(with.c_str()));
        // Going on behind the inserted text keeps the loop from finding its own output: replacing
        // "a" with "aa" at position 0 continues at 2, where it would otherwise never end.
        from = found.cpMin + static_cast<LONG>(with.size());
        ++replaced;
    }
    return replaced;
}

void run_rich_edit_search(HWND editor, bool replace) {
    search_state state{editor, replace};
    DialogBoxParamA(dialog_module(), "REFIND", GetParent(editor), search_proc, reinterpret_cast<LPARAM>(&state));
    // Gives the keyboard back to the editor, where the caret or the selection shows the result.
    SetFocus(editor);
}
