// Page 4 of the list settings sheet: how delivery errors of the list's
// copies are handled, conventionally or by VERP.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "mailcore/store/lists/list_table.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kHelpContext = 30;

// Absent period bits have a meaning of their own: neither VERP_PER_MONTH nor VERP_PER_WEEK means
// the total, neither summary bit means weekly, and no VERP_PROBES_WEEKLY means monthly.
enum verp_flag : uint32_t {
    VERP_DELETE = 0x1,
    VERP_PER_MONTH = 0x2,
    VERP_PER_WEEK = 0x4,
    VERP_SUMMARY = 0x100,
    VERP_SUMMARY_MONTHLY = 0x200,
    VERP_SUMMARY_DAILY = 0x400,
    VERP_PROBES = 0x10000,
    VERP_PROBES_WEEKLY = 0x20000,
};

// Entry i takes string first_string + i, so the string ids must be consecutive. A string that
// fails to load still adds an empty entry, which keeps the later indexes right; show_page and
// apply_page work by index alone.
void fill_combo(HWND page, int id, int first_string, int count) {
    HWND combo = GetDlgItem(page, id);
    for (int i = 0; i < count; ++i) {
        char text[32] = "";
        LoadStringA(GetModuleHandleA(nullptr), first_string + i, text, sizeof text);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

int selection(HWND page, int id) { return static_cast<int>(SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0)); }
void select(HWND page, int id, int index) { SendDlgItemMessageA(page, id, CB_SETCURSEL, index, 0); }

void enable_range(HWND page, int from, int to, bool on) {
    for (int id = from; id <= to; ++id)
        if (HWND control = GetDlgItem(page, id)) EnableWindow(control, on);
}

// Starts with the whole VERP range enabled and then takes parts away, so the order matters: the
// later, wider rule for the conventional mode must overrule what the narrower ones left on. Plain
// VERP turns off the errors address; the hybrid mode keeps it but turns off the controls from the
// maximum to its period.
void enable_controls(HWND page) {
    enable_range(page, IDC_ERR_VERP_GROUP, IDC_ERR_TEMPLATE, true);
    if (!is_checked(page, IDC_ERR_SUMMARY)) enable_range(page, IDC_ERR_SUMMARY_PERIOD, IDC_ERR_SUMMARY_PERIOD, false);
    if (!is_checked(page, IDC_ERR_PROBES)) enable_range(page, IDC_ERR_PROBE_PERIOD, IDC_ERR_TEMPLATE, false);
    bool verp = is_checked(page, IDC_ERR_VERP);
    enable_range(page, IDC_ERR_ERRORS_GROUP, IDC_ERR_ERRORS_TO, !verp);
    if (is_checked(page, IDC_ERR_CONVENTIONAL)) enable_range(page, IDC_ERR_VERP_GROUP, IDC_ERR_TEMPLATE, false);
    if (is_checked(page, IDC_ERR_HYBRID)) enable_range(page, IDC_ERR_MAX_LABEL, IDC_ERR_PERIOD, false);
}

void show_page(HWND page) {
    const list_definition& d = list_sheet().definition;
    // The combos are filled before anything is selected, since an index can be set only once its
    // entry exists.
    fill_combo(page, IDC_ERR_PERIOD, IDS_PERIOD_TOTAL, 3);
    fill_combo(page, IDC_ERR_SUMMARY_PERIOD, IDS_SUMMARY_MONTHLY, 3);
    fill_combo(page, IDC_ERR_PROBE_PERIOD, IDS_SUMMARY_MONTHLY, 2);
    // Values other than 1 and 2 are shown as conventional, and apply_page then stores them as 0.
    int mode = d.verp_mode == 1 ? IDC_ERR_VERP : d.verp_mode == 2 ? IDC_ERR_HYBRID : IDC_ERR_CONVENTIONAL;
    CheckRadioButton(page, IDC_ERR_CONVENTIONAL, IDC_ERR_HYBRID, mode);
    show_field(page, IDC_ERR_ERRORS_TO, d.errors_to, sizeof d.errors_to);
    show_number(page, IDC_ERR_MAXERRS, d.verp_maxerrs);
    show_field(page, IDC_ERR_TEMPLATE, d.verp_filename, sizeof d.verp_filename);
    uint32_t flags = d.verp_flags;
    CheckRadioButton(page, IDC_ERR_SUSPEND, IDC_ERR_DELETE, (flags & VERP_DELETE) ? IDC_ERR_DELETE : IDC_ERR_SUSPEND);
    show_check(page, IDC_ERR_SUMMARY, flags & VERP_SUMMARY);
    show_check(page, IDC_ERR_PROBES, flags & VERP_PROBES);
    // When both bits are set the month wins, and applying the page keeps just that one. As an
    // example, flags of 0x10101 show "delete", summaries and probes ticked, and period indexes 0,
    // 1 and 0; apply_page turns these back into 0x10101.
    select(page, IDC_ERR_PERIOD, (flags & VERP_PER_MONTH) ? 1 : (flags & VERP_PER_WEEK) ? 2 : 0);
    select(page, IDC_ERR_SUMMARY_PERIOD, (flags & VERP_SUMMARY_MONTHLY) ? 0 : (flags & VERP_SUMMARY_DAILY) ? 2 : 1);
    select(page, IDC_ERR_PROBE_PERIOD, (flags & VERP_PROBES_WEEKLY) ? 1 : 0);
    // Last, because it decides by the radio buttons and check boxes set above.
    enable_controls(page);
}

// Checked before the sheet closes: an errors address the list's copies
// would carry must be one address.
bool page_valid(HWND page) {
    // Sized like the stored field, so the text checked here is no longer than what apply_page can
    // keep. An empty address passes without a check.
    char errors_to[sizeof list_definition::errors_to];
    read_field(page, IDC_ERR_ERRORS_TO, errors_to, sizeof errors_to);
    return !errors_to[0] || accept_address(page, errors_to);
}

void apply_page(HWND page) {
    // The road reads these fields while it distributes.
    lock_list_table(1);
    // Writes straight into the sheet's definition between the two lock calls. A return added in
    // between would leave the table locked.
    list_definition& d = list_sheet().definition;
    d.verp_mode = is_checked(page, IDC_ERR_VERP) ? 1 : is_checked(page, IDC_ERR_HYBRID) ? 2 : 0;
    read_field(page, IDC_ERR_ERRORS_TO, d.errors_to, sizeof d.errors_to);
    d.verp_maxerrs = read_number(page, IDC_ERR_MAXERRS);
    read_field(page, IDC_ERR_TEMPLATE, d.verp_filename, sizeof d.verp_filename);
    // Rebuilt from zero, so bits without a control on this page are dropped. The value is gathered
    // in a local and stored in one assignment.
    uint32_t flags = 0;
    if (is_checked(page, IDC_ERR_DELETE)) flags |= VERP_DELETE;
    if (is_checked(page, IDC_ERR_SUMMARY)) flags |= VERP_SUMMARY;
    if (is_checked(page, IDC_ERR_PROBES)) flags |= VERP_PROBES;
    int period = selection(page, IDC_ERR_PERIOD);
    if (period == 1) flags |= VERP_PER_MONTH;
    if (period == 2) flags |= VERP_PER_WEEK;
    // Index 1 sets no bit, which show_page reads back as the middle entry. A combo without a
    // selection gives -1 and also sets none.
    int summary = selection(page, IDC_ERR_SUMMARY_PERIOD);
    if (summary == 0) flags |= VERP_SUMMARY_MONTHLY;
    if (summary == 2) flags |= VERP_SUMMARY_DAILY;
    if (selection(page, IDC_ERR_PROBE_PERIOD) == 1) flags |= VERP_PROBES_WEEKLY;
    d.verp_flags = flags;
    lock_list_table(0);
}

}  // namespace

extern "C" INT_PTR CALLBACK mlconfig_proc_4(HWND page, UINT message, WPARAM, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        init_sheet_page(page);
        show_page(page);
        return TRUE;
    case WM_COMMAND:
        // Recomputed on every command, whichever control sent it. Filling the edit fields can
        // bring commands here while show_page is still running; its own last call settles the
        // final state.
        enable_controls(page);
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header && header->code == PSN_KILLACTIVE) {
            // A property sheet reads the answer from DWLP_MSGRESULT, not from the return value:
            // TRUE there keeps the page active, FALSE lets it go. The TRUE returned below merely
            // says that the message was handled.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, page_valid(page) ? FALSE : TRUE);
            return TRUE;
        }
        return sheet_page_notify(page, lparam, kHelpContext, apply_page);
    }
    default:
        return FALSE;
    }
}
