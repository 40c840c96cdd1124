/*
 * Wraps one window of a form and turns calls into the Windows messages its type understands, with
 * kind_ choosing between the combo box, list box and list view families. Most state lives in the
 * window itself and is read back on demand; kept here are the fonts, the text colour, the hint and
 * the visibility asked for. Tab sheets are the exception, since their caption is held here and
 * copied to the page control's tab. Visibility, hints and simulated clicks go through the owning
 * form.
 */
#include "panel/formkit/control.h"

#include <commctrl.h>

#include "panel/formkit/form.h"

namespace formkit {

Control::Control(Form& form, HWND handle, std::wstring name, ControlKind kind)
    : form_(form),
      handle_(handle),
      name_(std::move(name)),
      kind_(kind),
      own_visible_((GetWindowLongW(handle, GWL_STYLE) & WS_VISIBLE) != 0) {}

Control::~Control() {
    if (font_) DeleteObject(font_);
    if (bold_font_) DeleteObject(bold_font_);
}

int Control::id() const { return GetDlgCtrlID(handle_); }

std::wstring Control::text() const {
    if (kind_ == ControlKind::TabSheet) return caption_;
    int n = GetWindowTextLengthW(handle_);
    // One character more than the text, for the terminator. "abc" gives n = 3 and a buffer of 4,
    // then the string is cut to the 3 characters copied, as the reported length may be larger than
    // the real one.
    std::wstring out(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(handle_, out.data(), n + 1);
    out.resize(static_cast<size_t>(n));
    return out;
}

void Control::set_text(const std::wstring& text) {
    if (kind_ == ControlKind::TabSheet) {
        caption_ = text;
        // A hidden tab has no item in the page control to write to; the caption is only
        // remembered.
        if (!tab_visible()) return;
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(page_control_, TCM_SETITEMW, static_cast<WPARAM>(tab_index_), reinterpret_cast<LPARAM>(&item));
        return;
    }
    SetWindowTextW(handle_, text.c_str());
}

// A check box in the third, undetermined state counts as not checked.
bool Control::checked() const { return SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Control::set_checked(bool checked) {
    SendMessageW(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Control::enabled() const { return IsWindowEnabled(handle_) != FALSE; }

void Control::set_enabled(bool enabled) { EnableWindow(handle_, enabled ? TRUE : FALSE); }

bool Control::visible() const { return (GetWindowLongW(handle_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Control::set_visible(bool visible) {
    // The wish is stored even when the window can't be shown now because its sheet is in the
    // background; visible() reports the window's present style, not this wish.
    own_visible_ = visible;
    if (kind_ == ControlKind::TabSheet) return;  // its tab: Form::set_tab_visible
    ShowWindow(handle_, visible && form_.sheet_showing(sheet_) ? SW_SHOWNA : SW_HIDE);
    // A page control that appears or disappears makes the form go over the controls on its sheets
    // again.
    if (kind_ == ControlKind::PageControl) form_.show_sheet_controls(handle_);
}

RECT Control::bounds() const {
    RECT r;
    GetWindowRect(handle_, &r);
    // Screen coordinates become the parent's client coordinates, the same ones set_bounds takes;
    // the rectangle is converted as two points.
    MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void Control::set_bounds(int left, int top, int width, int height) {
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::set_left(int left) {
    RECT r = bounds();
    SetWindowPos(handle_, nullptr, left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

COLORREF Control::font_color() const { return has_font_color_ ? font_color_ : GetSysColor(COLOR_WINDOWTEXT); }

void Control::set_font_color(COLORREF color) {
    font_color_ = color;
    // A separate flag is needed because every colour value, black (0) included, is a valid choice.
    has_font_color_ = true;
    InvalidateRect(handle_, nullptr, TRUE);
}

void Control::set_font(const std::wstring& face, int points, bool bold, bool underline) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without the internal leading: 9 points at 96
    // dots per inch give -(9 * 96 / 72) = -12.
    int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    HFONT font = CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline ? TRUE : FALSE, FALSE,
                             DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    // The control gets the new font before the old one is deleted, since it would otherwise still
    // draw with a destroyed handle.
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (font_) DeleteObject(font_);
    font_ = font;
}

void Control::set_image(HBITMAP bitmap) {
    // Without BS_BITMAP a button may go on showing its text. The bitmap is not freed by this class
    // and stays the caller's.
    SetWindowLongW(handle_, GWL_STYLE, GetWindowLongW(handle_, GWL_STYLE) | BS_BITMAP);
    SendMessageW(handle_, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

int Control::text_width(const std::wstring& text) const {
    HDC dc = GetDC(handle_);
    // A fresh device context holds the system font, so the control's own is selected for measuring
    // and the previous one put back before release.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(handle_, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    if (previous) SelectObject(dc, previous);
    ReleaseDC(handle_, dc);
    return extent.cx;
}

void Control::set_hint(const std::wstring& hint) {
    hint_ = hint;
    form_.add_tool_hint(*this);
}

void Control::clear_items() {
    if (kind_ == ControlKind::ListView) {
        SendMessageW(handle_, LVM_DELETEALLITEMS, 0, 0);
        return;
    }
    SendMessageW(handle_, kind_ == ControlKind::ComboBox ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
}

// A bad index yields -1, which the comparison turns into false.
bool Control::selected(int index) const { return SendMessageW(handle_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0; }

void Control::set_selected(int index, bool selected) {
    // LB_SETSEL works on multiple-selection list boxes only; set_item_index serves those with a
    // single selection.
    SendMessageW(handle_, LB_SETSEL, selected ? TRUE : FALSE, static_cast<LPARAM>(index));
}

void Control::add_item(const std::wstring& text) {
    SendMessageW(handle_, kind_ == ControlKind::ComboBox ? CB_ADDSTRING : LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
}

int Control::item_count() const {
    return static_cast<int>(SendMessageW(handle_, kind_ == ControlKind::ComboBox ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
}

std::wstring Control::item(int index) const {
    bool combo = kind_ == ControlKind::ComboBox;
    LRESULT n = SendMessageW(handle_, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // A bad index gives a negative length and so an empty string.
    if (n < 0) return {};
    std::wstring out(static_cast<size_t>(n) + 1, L'\0');
    n = SendMessageW(handle_, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(out.data()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

int Control::item_index() const {
    // The result is -1 when nothing is chosen.
    return static_cast<int>(SendMessageW(handle_, kind_ == ControlKind::ComboBox ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

void Control::set_item_index(int index) {
    // An index of -1 clears the choice. The system sends no change notification for this, so
    // handlers of a user's selection don't run.
    SendMessageW(handle_, kind_ == ControlKind::ComboBox ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Control::add_column(const std::wstring& caption, int width) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(handle_, LVM_GETHEADER, 0, 0));
    // The header's count is the next free index, so the column goes to the end: with two columns
    // present the new one is inserted at 2.
    int count = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(caption.c_str());
    SendMessageW(handle_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&column));
}

std::wstring Control::column_caption(int index) const {
    wchar_t buffer[256] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = 256;
    // A column that doesn't exist gives an empty caption; a longer one than 255 characters is cut.
    if (!SendMessageW(handle_, LVM_GETCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column))) return {};
    return buffer;
}

void Control::set_column_caption(int index, const std::wstring& caption) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<wchar_t*>(caption.c_str());
    SendMessageW(handle_, LVM_SETCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

void Control::clear_rows() { SendMessageW(handle_, LVM_DELETEALLITEMS, 0, 0); }

int Control::add_row(const std::vector<std::wstring>& cells) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row_count();
    item.pszText = const_cast<wchar_t*>(cells.empty() ? L"" : cells[0].c_str());
    // The first cell creates the row and the others fill its subitems. The returned index is used
    // from here on, as a sorting list may place the row elsewhere; if the insert fails it is -1
    // and the loop doesn't start. No cells at all make a blank row.
    const int row = static_cast<int>(SendMessageW(handle_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    for (size_t column = 1; row >= 0 && column < cells.size(); ++column) {
        LVITEMW sub{};
        sub.iSubItem = static_cast<int>(column);
        sub.pszText = const_cast<wchar_t*>(cells[column].c_str());
        SendMessageW(handle_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
    }
    return row;
}

int Control::row_count() const { return static_cast<int>(SendMessageW(handle_, LVM_GETITEMCOUNT, 0, 0)); }

std::wstring Control::cell(int row, int column) const {
    // Cell text beyond 1023 characters is cut.
    std::wstring buffer(1024, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    LRESULT n = SendMessageW(handle_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    buffer.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buffer;
}

int Control::selected_row() const {
    // The search starts before the first row and finds the topmost selected one, or -1.
    return static_cast<int>(SendMessageW(handle_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void Control::select_row(int row) {
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Item -1 addresses all rows at once, and the empty state under this mask removes selection
    // and focus. A negative row stops after that, leaving nothing selected.
    SendMessageW(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    if (row < 0) return;
    LVITEMW item{};
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(handle_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

HFONT Control::bold_font() {
    // Made on first use from the font the control has then, with only the weight changed; later
    // calls return the same handle, which the destructor deletes.
    if (!bold_font_) {
        LOGFONTW face{};
        HFONT current = reinterpret_cast<HFONT>(SendMessageW(handle_, WM_GETFONT, 0, 0));
        GetObjectW(current ? current : GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
        face.lfWeight = FW_BOLD;
        bold_font_ = CreateFontIndirectW(&face);
    }
    return bold_font_;
}

void Control::set_progress_max(int max) { SendMessageW(handle_, PBM_SETRANGE32, 0, max); }
// FALSE asks for the upper limit; the lower one is always set to 0.
int Control::progress_max() const { return static_cast<int>(SendMessageW(handle_, PBM_GETRANGE, FALSE, 0)); }
void Control::set_progress_position(int position) { SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(position), 0); }
int Control::progress_position() const { return static_cast<int>(SendMessageW(handle_, PBM_GETPOS, 0, 0)); }

bool Control::click() {
    // A user couldn't press such a control either, so no handler runs.
    if (!enabled() || !visible()) return false;
    if (kind_ == ControlKind::CheckBox) {
        // The state changes before the form is told, because BM_SETCHECK sends no click and the
        // handler expects to read the new value.
        set_checked(!checked());
    } else if (kind_ == ControlKind::RadioButton) {
        // Checking one radio button clears the others of its group.
        HWND parent = GetParent(handle_);
        HWND item = handle_;
        do {
            SendMessageW(item, BM_SETCHECK, item == handle_ ? BST_CHECKED : BST_UNCHECKED, 0);
            // The search wraps round within the group: for A, B, C with B clicked, B is checked, C
            // and A are cleared, and the return to B ends the loop.
            item = GetNextDlgGroupItem(parent, item, FALSE);
        } while (item && item != handle_);
    }
    // Sent, not posted, so the handler has finished by the time click returns.
    form_.send(WM_COMMAND, MAKEWPARAM(id(), BN_CLICKED), reinterpret_cast<LPARAM>(handle_));
    return true;
}

}  // namespace formkit
