/*
 * Edits one member record in a dialog, working on a copy so that Cancel changes nothing for the
 * caller. edit_member points g_member at the copy and runs the dialog; the callback fills the
 * controls from it, lets the reset button change its figures, and on OK checks the address before
 * it stores the fields. Only then does edit_member copy the result back. parse_yymmdd turns the
 * typed vacation date into a packed one.
 */
#include "mailcore/ui/lists/member_editor_dialog.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kHelpContext = 23;

// The member being edited (GUI thread).
member_record* g_member = nullptr;

void show_vacation_fields(HWND dialog) {
    bool vacation = SendDlgItemMessageA(dialog, IDC_MBR_STATUS, CB_GETCURSEL, 0, 0) == MEMBER_VACATION - 1;
    // Relies on the control ids from the label to the format hint being consecutive, with no
    // unrelated control between them.
    for (int id = IDC_MBR_UNTIL_LABEL; id <= IDC_MBR_UNTIL_FORMAT; ++id)
        ShowWindow(GetDlgItem(dialog, id), vacation ? SW_SHOW : SW_HIDE);
}

void show_figures(HWND dialog) {
    char text[64];
    format_packed_date_short(text, sizeof text, &g_member->subscribed.date, SHORT_DATE_FULL_YEAR | SHORT_DATE_MINUTES);
    SetDlgItemTextA(dialog, IDC_MBR_SUBSCRIBED, text);
    format_packed_date_short(text, sizeof text, &g_member->last_posting.date, SHORT_DATE_FULL_YEAR);
    SetDlgItemTextA(dialog, IDC_MBR_LAST_POSTING, text);
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(g_member->postings));
    SetDlgItemTextA(dialog, IDC_MBR_POSTINGS, text);
}

void show_member(HWND dialog) {
    show_field(dialog, IDC_MBR_NAME, g_member->name, sizeof g_member->name);
    show_field(dialog, IDC_MBR_PASSWORD, g_member->password, sizeof g_member->password);
    show_field(dialog, IDC_MBR_ADDRESS, g_member->address, sizeof g_member->address);
    show_field(dialog, IDC_MBR_COMMENT, g_member->comment, sizeof g_member->comment);
    HWND status = GetDlgItem(dialog, IDC_MBR_STATUS);
    for (int id = IDS_STATUS_ACTIVE; id <= IDS_STATUS_DISABLED; ++id) {
        char text[48] = "";
        LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
        SendMessageA(status, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Statuses count from 1 and combo box entries from 0, so status 1 selects entry 0. This needs
    // the string ids in status order and a combo box that does not sort. Status 0 gives -1, which
    // selects nothing.
    SendMessageA(status, CB_SETCURSEL, g_member->status - 1, 0);
    show_vacation_fields(dialog);
    char until[16] = "";
    const packed_date& date = g_member->until.date;
    // A month of 0 means no date and leaves the field empty. Year 125, month 3, day 9 shows as
    // "250309"; the size of 7 below limits typing to these six digits.
    if (date.month) std::snprintf(until, sizeof until, "%02d%02d%02d", date.year % 100, date.month, date.day);
    show_field(dialog, IDC_MBR_UNTIL, until, 7);
    show_check(dialog, IDC_MBR_DIGEST, g_member->options[0] == 'D');
    show_check(dialog, IDC_MBR_OWN_POSTS, g_member->options[1] != 'N');
    show_figures(dialog);
}

int member_editor_callback(HWND dialog, int event, int id) {
    switch (event) {
    case DE_INIT:
        show_member(dialog);
        return 0;
    case DE_SELECTION_CHANGE:
        if (id == IDC_MBR_STATUS) show_vacation_fields(dialog);
        return 0;
    case DE_BUTTON:
        if (id == IDC_MBR_RESET) {
            // The reset changes only the working copy, so Cancel still brings the old figures
            // back.
            get_packed_date(&g_member->subscribed.date);
            std::memset(&g_member->last_posting, 0, sizeof g_member->last_posting);
            g_member->postings = 0;
            show_figures(dialog);
        }
        return 0;
    case DE_HELP:
        open_help_context(dialog, kHelpContext);
        return 0;
    case DE_OK: {
        char address[sizeof g_member->address];
        // The address goes into a local first, so a refused one leaves the record untouched. An
        // empty one passes here without a message; add_member turns it down afterwards.
        read_field(dialog, IDC_MBR_ADDRESS, address, sizeof address);
        if (address[0] && !accept_address(dialog, address)) return DLG_OVERRIDE;
        read_field(dialog, IDC_MBR_NAME, g_member->name, sizeof g_member->name);
        read_field(dialog, IDC_MBR_PASSWORD, g_member->password, sizeof g_member->password);
        std::memcpy(g_member->address, address, sizeof address);
        read_field(dialog, IDC_MBR_COMMENT, g_member->comment, sizeof g_member->comment);
        LRESULT status = SendDlgItemMessageA(dialog, IDC_MBR_STATUS, CB_GETCURSEL, 0, 0);
        // Without a selection the record keeps the status it had.
        if (status != CB_ERR) g_member->status = static_cast<int32_t>(status + 1);
        char until[16] = "";
        read_field(dialog, IDC_MBR_UNTIL, until, sizeof until);
        // A field that does not start with a digit, such as an empty one, leaves the stored date
        // as it was.
        if (std::isdigit(static_cast<unsigned char>(until[0]))) parse_yymmdd(&g_member->until.date, until);
        g_member->options[0] = is_checked(dialog, IDC_MBR_DIGEST) ? 'D' : '-';
        g_member->options[1] = is_checked(dialog, IDC_MBR_OWN_POSTS) ? '-' : 'N';
        if (g_member->status == MEMBER_ACTIVE) g_member->options[2] = '-';
        return 0;
    }
    default:
        return 0;
    }
}

// Gives 0 to 99, or -1 if either character is not a digit. The second is looked at only when the
// first is a digit, so the terminator is not passed.
int two_digits(const char* text) {
    if (!std::isdigit(static_cast<unsigned char>(text[0])) || !std::isdigit(static_cast<unsigned char>(text[1])))
        return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

int parse_yymmdd(packed_date* out, const char* text) {
    // Clearing first means that a refused text leaves an all-zero date, whose month of 0 reads as
    // "no date" elsewhere.
    std::memset(out, 0, sizeof *out);
    if (std::strlen(text) < 6) return 0;
    int year = two_digits(text), month = two_digits(text + 2), day = two_digits(text + 4);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    // Two-digit years below 80 belong to the next century: 25 is stored as 125 and 99 stays 99, so
    // the stored range is 80 to 179. show_member takes the remainder by 100 to get the two digits
    // back.
    out->year = static_cast<uint8_t>(year < 80 ? year + 100 : year);
    out->month = static_cast<uint8_t>(month);
    out->day = static_cast<uint8_t>(day);
    return 1;
}

bool edit_member(member_record* member) {
    // The previous pointer is put back afterwards, so an editor opened while another is running
    // does not leave the outer one without its record.
    member_record* outer = g_member;
    member_record working = *member;
    g_member = &working;
    bool ok = run_callback_dialog("MEMBERSE", member_editor_callback) == IDOK;
    g_member = outer;
    if (ok) *member = working;
    // The copy holds the member's password, so it is wiped after OK and Cancel alike.
    SecureZeroMemory(&working, sizeof working);
    return ok;
}
