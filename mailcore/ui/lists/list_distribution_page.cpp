// Page 3 of the list settings sheet: headers and subject marks of the list's
// copies, encryption, fan-out, digests and the senders' anonymity.
#include <windows.h>
#include <commctrl.h>

#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kHelpContext = 22;
// The highest value that apply_page stores; 32 itself is allowed.
constexpr long kMaxFanout = 32;

// Fills the page from the shared definition. Several fields pack more than one control into a
// number, and apply_page must pack them in the same way.
void show_page(HWND page) {
    const list_definition& d = list_sheet().definition;
    show_field(page, IDC_DIS_HELP_URL, d.list_help, sizeof d.list_help);
    show_field(page, IDC_DIS_SIGNATURE, d.list_signature, sizeof d.list_signature);
    // Bit 1 stands for the first box and bit 2 for the web headers, so a value of 3 checks both.
    show_check(page, IDC_DIS_HEADERS, d.list_headers & 1);
    show_check(page, IDC_DIS_WEB_HEADERS, d.list_headers & 2);
    show_check(page, IDC_DIS_REPLY_TO_LIST, d.reply_to_list);
    show_check(page, IDC_DIS_NO_STRIPPING, d.no_stripping);
    // Prefixing has three states: 0 checks neither box, 1 checks only the first, and 2 checks
    // both.
    show_check(page, IDC_DIS_PREFIXING, d.prefixing != 0);
    show_check(page, IDC_DIS_SUFFIX, d.prefixing == 2);
    show_field(page, IDC_DIS_PREFIX, d.prefix_string, sizeof d.prefix_string);
    show_check(page, IDC_DIS_ENCRYPTION, d.encryption);
    show_field(page, IDC_DIS_KEY, d.encryption_key, sizeof d.encryption_key);
    // An unset fan-out of 0 appears as 1, the lowest value apply_page would store.
    show_number(page, IDC_DIS_FANOUT, d.fanout ? d.fanout : 1);
    show_field(page, IDC_DIS_DIGEST_NAME, d.digest_name, sizeof d.digest_name);
    show_number(page, IDC_DIS_DIGEST_SIZE, d.digest_maxsize);
    show_number(page, IDC_DIS_DIGEST_WAIT, d.digest_maxwait);
    show_check(page, IDC_DIS_DIGEST_INDEX, d.digest_index);
    // Values other than 1 and 2 show as unchanged, and applying the page then stores 0.
    int sender = d.anonymous == 2 ? IDC_DIS_ANONYMOUS : d.anonymous == 1 ? IDC_DIS_LOGGED : IDC_DIS_UNCHANGED;
    // Works on the whole range of ids, so the three buttons need consecutive ones with the logged
    // button inside.
    CheckRadioButton(page, IDC_DIS_UNCHANGED, IDC_DIS_ANONYMOUS, sender);
}

// Reads the controls back into the shared definition; until sheet_page_notify runs it, edits exist
// only in the controls.
void apply_page(HWND page) {
    list_definition& d = list_sheet().definition;
    read_field(page, IDC_DIS_HELP_URL, d.list_help, sizeof d.list_help);
    read_field(page, IDC_DIS_SIGNATURE, d.list_signature, sizeof d.list_signature);
    d.list_headers = (is_checked(page, IDC_DIS_HEADERS) ? 1 : 0) + (is_checked(page, IDC_DIS_WEB_HEADERS) ? 2 : 0);
    d.reply_to_list = is_checked(page, IDC_DIS_REPLY_TO_LIST);
    d.no_stripping = is_checked(page, IDC_DIS_NO_STRIPPING);
    // The suffix box is tested first and decides alone: with it checked the result is 2 even if
    // the prefixing box is clear.
    d.prefixing = is_checked(page, IDC_DIS_SUFFIX) ? 2 : is_checked(page, IDC_DIS_PREFIXING) ? 1 : 0;
    read_field(page, IDC_DIS_PREFIX, d.prefix_string, sizeof d.prefix_string);
    d.encryption = is_checked(page, IDC_DIS_ENCRYPTION);
    read_field(page, IDC_DIS_KEY, d.encryption_key, sizeof d.encryption_key);
    long fanout = read_number(page, IDC_DIS_FANOUT);
    // Brought into the range 1 to 32 without a message: 0 becomes 1 and 50 becomes 32.
    d.fanout = fanout < 1 ? 1 : fanout > kMaxFanout ? kMaxFanout : fanout;
    read_field(page, IDC_DIS_DIGEST_NAME, d.digest_name, sizeof d.digest_name);
    d.digest_maxsize = read_number(page, IDC_DIS_DIGEST_SIZE);
    d.digest_maxwait = read_number(page, IDC_DIS_DIGEST_WAIT);
    d.digest_index = is_checked(page, IDC_DIS_DIGEST_INDEX);
    // Matches the radio buttons above; with neither of these two checked, the sender stays
    // unchanged as 0.
    d.anonymous = is_checked(page, IDC_DIS_ANONYMOUS) ? 2 : is_checked(page, IDC_DIS_LOGGED) ? 1 : 0;
}

}  // namespace

extern "C" INT_PTR CALLBACK mlconfig_proc_3(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        init_sheet_page(page);
        show_page(page);
        return TRUE;
    case WM_COMMAND:
        // The only button handled here; other commands return FALSE, and their controls are read
        // when the page is applied.
        if (LOWORD(wparam) == IDC_DIS_EDIT_SIGNATURE) {
            edit_named_file(page, IDC_DIS_SIGNATURE);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY:
        return sheet_page_notify(page, lparam, kHelpContext, apply_page);
    default:
        return FALSE;
    }
}
