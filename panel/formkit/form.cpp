/*
 * Builds form windows, from a dialog resource or from an empty template filled by code, and turns
 * their Windows messages into the handlers of the form and its controls. Messages enter at
 * dialog_proc, which finds the form through a pointer stored in the window, and go on to
 * handle_message, which passes them to on_command, custom_draw or control_color. Those find the
 * control by its window handle, so a child window absent from controls_ has no handlers. Page
 * controls keep their sheets and the chosen one in pages_, from which the visibility of each
 * sheet's controls is worked out.
 */
#include "panel/formkit/form.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "panel/formkit/application.h"
#include "panel/formkit/color_scheme.h"
#include "panel/formkit/popup_menu.h"
#include "panel/formkit/timer.h"
#include "panel/formkit/tray_icon.h"

namespace formkit {

namespace {

// An empty dialog template (no controls) in the forms' font, Tahoma 8 pt.
std::vector<WORD> blank_template(const std::wstring& caption) {
    // DLGTEMPLATE is 18 bytes, so the header takes 9 words, all zero at first; position and size
    // stay zero because the constructor sizes the window later. The header must be filled in
    // before the first push_back, which may move the vector's memory and leave the pointer
    // dangling.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    // DS_SETFONT makes Windows read a point size and a face name after the caption. The parts
    // behind the header have a fixed order: menu, class, caption, point size, face, with each
    // string ended by a zero word.
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
    header->cdit = 0;
    words.push_back(0);  // no menu
    words.push_back(0);  // the standard dialog class
    for (wchar_t c : caption) words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    words.push_back(8);  // point size
    for (wchar_t c : std::wstring(L"Tahoma")) words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    return words;
}

// Tells a resource control's kind by its window class, compared without regard to case, then by
// its style bits. Tab controls have no case here, so PageControl and TabSheet come only from
// add_control.
ControlKind kind_of(HWND handle) {
    wchar_t cls[64] = {};
    GetClassNameW(handle, cls, 64);
    LONG style = GetWindowLongW(handle, GWL_STYLE);
    // Push buttons, check boxes, radio buttons and group boxes share one class. Their type is a
    // number, not a set of flags, so the masked value is compared whole: BS_AUTOCHECKBOX (3)
    // contains the bit of BS_CHECKBOX (2).
    if (lstrcmpiW(cls, L"Button") == 0) {
        switch (style & BS_TYPEMASK) {
            case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: return ControlKind::CheckBox;
            case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
            case BS_GROUPBOX: return ControlKind::GroupBox;
            default: return ControlKind::Button;
        }
    }
    if (lstrcmpiW(cls, L"Edit") == 0) return (style & ES_MULTILINE) ? ControlKind::Memo : ControlKind::Edit;
    if (lstrcmpiW(cls, L"ComboBox") == 0) return ControlKind::ComboBox;
    if (lstrcmpiW(cls, L"ListBox") == 0) return ControlKind::ListBox;
    if (lstrcmpiW(cls, WC_LISTVIEWW) == 0) return ControlKind::ListView;
    if (lstrcmpiW(cls, PROGRESS_CLASSW) == 0) return ControlKind::ProgressBar;
    // Whatever matched no class above is treated as a static: with an etched frame or a sunken
    // edge it is a Panel, otherwise a Label.
    if ((style & SS_TYPEMASK) == SS_ETCHEDFRAME || (style & SS_SUNKEN)) return ControlKind::Panel;
    return ControlKind::Label;
}

// The window class and base styles add_control creates a control with; it adds WS_CHILD,
// WS_VISIBLE and the caller's extra style itself.
struct ControlClass {
    const wchar_t* cls;
    DWORD style;
    DWORD ex_style;
};

// Two lines of the forms' 8-point font, in pixels.
constexpr int kTwoLabelLines = 26;

ControlClass class_for(ControlKind kind) {
    switch (kind) {
        case ControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case ControlKind::CheckBox: return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
        case ControlKind::RadioButton: return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, 0};
        // A label one line high does not wrap: a caption longer than its
        // label is cut at the edge rather than pushed onto a second line
        // nobody sees (add_control lets a taller label wrap).
        case ControlKind::Label: return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOTIFY, 0};
        case ControlKind::Edit: return {L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case ControlKind::Memo:
            // ES_WANTRETURN lets Enter start a new line in the memo; without it the dialog manager
            // would take the key for the default button.
            return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case ControlKind::GroupBox: return {L"BUTTON", BS_GROUPBOX, 0};
        case ControlKind::ComboBox: return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
        // Without LBS_NOTIFY the list box sends no LBN_SELCHANGE, and on_command would never fire
        // its OnChange.
        case ControlKind::ListBox: return {L"LISTBOX", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case ControlKind::ListView:
            return {WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        // SS_NOTIFY makes a static report clicks to the form and receive the mouse, which both
        // OnClick and tool hints on panels and labels depend on.
        case ControlKind::Panel: return {L"STATIC", SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN | SS_NOTIFY, 0};
        // The controls of the pages are siblings of the tab control, not its children, so
        // WS_CLIPSIBLINGS keeps it from painting over them.
        case ControlKind::PageControl: return {WC_TABCONTROLW, WS_CLIPSIBLINGS | WS_TABSTOP, 0};
        case ControlKind::TabSheet: return {L"STATIC", 0, 0};
        case ControlKind::ProgressBar: return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
    }
    return {L"STATIC", 0, 0};
}

}  // namespace

// Wraps the listed controls of a dialog resource, looked up in the given module or, when that is
// null, in the program's own executable. A missing control destroys the window before throwing,
// because the destructor does not run for an object whose constructor threw. add_form comes last,
// so a form that failed to build is never registered.
Form::Form(Application& app, const wchar_t* resource, std::initializer_list<ControlName> names, HINSTANCE module)
    : app_(app) {
    if (!module) module = GetModuleHandleW(nullptr);
    window_ = CreateDialogParamW(module, resource, owner_window(), dialog_proc, reinterpret_cast<LPARAM>(this));
    if (!window_) throw std::runtime_error("dialog resource not found");
    font_ = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    for (const ControlName& entry : names) {
        HWND child = GetDlgItem(window_, entry.id);
        if (!child) {
            DestroyWindow(window_);
            throw std::logic_error("control " + narrow(entry.name) + " missing from its dialog resource");
        }
        controls_[entry.name] = std::make_unique<Control>(*this, child, entry.name, kind_of(child));
    }
    app_.add_form(this);
}

// Makes a form without controls, to be filled with add_control. The size given is the client
// area's: AdjustWindowRectEx grows the rectangle outward, so left and top turn negative and must
// be subtracted. With 3-pixel borders and a 20-pixel caption, 200 by 100 becomes {-3, -23, 203,
// 103}, an outer size of 206 by 126.
Form::Form(Application& app, const std::wstring& caption, int client_width, int client_height) : app_(app) {
    std::vector<WORD> layout = blank_template(caption);
    window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(layout.data()),
                                         owner_window(), dialog_proc, reinterpret_cast<LPARAM>(this));
    if (!window_) throw std::runtime_error("cannot create a form window");
    font_ = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
    RECT frame{0, 0, client_width, client_height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)));
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    app_.add_form(this);
}

Form::~Form() {
    for (Timer* timer : timers_) timer->detach();
    app_.remove_form(this);
    if (window_) {
        // The handlers belong to a derived form that is already gone.
        SetWindowLongPtrW(window_, DWLP_USER, 0);
        DestroyWindow(window_);
    }
    controls_.clear();  // their fonts outlive the windows that use them
    // Released after the window is destroyed, since the window paints with these brushes.
    release_brushes();
}

// Owned windows stay above their owner, so other forms stay above the main one. The main form
// itself, or a form built while there is none, gets no owner.
HWND Form::owner_window() const {
    Form* main = app_.main_form();
    return main && main != this ? main->handle() : nullptr;
}

// A caption longer than 511 characters comes back cut to that length.
std::wstring Form::caption() const {
    wchar_t buffer[512];
    int n = GetWindowTextW(window_, buffer, 512);
    return std::wstring(buffer, static_cast<size_t>(n));
}

void Form::set_caption(const std::wstring& caption) { SetWindowTextW(window_, caption.c_str()); }

// Throws on an unknown name, so a misspelt one shows at once; has_control asks without throwing.
Control& Form::control(const std::wstring& name) const {
    auto it = controls_.find(name);
    if (it == controls_.end()) throw std::logic_error("form has no control " + narrow(name));
    return *it->second;
}

bool Form::has_control(const std::wstring& name) const { return controls_.count(name) != 0; }

Control& Form::add_control(ControlKind kind, const std::wstring& name, const std::wstring& text, int left, int top,
                           int width, int height, const Control* container, DWORD extra_style) {
    if (has_control(name)) throw std::logic_error("form already has a control " + narrow(name));
    if (kind == ControlKind::TabSheet) return add_tab_sheet(name, text, container);
    // Every control is a child window of the form, whatever its container, so a position given
    // relative to the container is shifted into the form's client area: 5, 8 in a container at 10,
    // 20 becomes 15, 28.
    if (container) {
        left += container->left();
        top += container->top();
    }
    ControlClass cc = class_for(kind);
    // The low two bits hold the combo box type as a number: 1 simple, 2 drop-down, 3 drop-down
    // list. The default is 3, so OR-ing in 2 would leave 3; the default is cleared first when the
    // caller names a type.
    if (kind == ControlKind::ComboBox && (extra_style & 3)) cc.style &= ~static_cast<DWORD>(3);
    // A label given the height of two lines of the forms' font or more is a
    // caption meant to run over them: it breaks at words within its width.
    if (kind == ControlKind::Label && height >= kTwoLabelLines) cc.style = (cc.style & ~SS_TYPEMASK) | SS_LEFT;
    cc.style |= extra_style;
    HWND child = CreateWindowExW(cc.ex_style, cc.cls, text.c_str(), WS_CHILD | WS_VISIBLE | cc.style, left, top, width,
                                 height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_id_++)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!child) throw std::runtime_error("cannot create control " + narrow(name));
    // A new control starts with the system font and does not take over the form's.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (kind == ControlKind::ListView)  // the panel's lists: grid lines, whole rows chosen
        SendMessageW(child, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                     LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    if (kind == ControlKind::PageControl)  // beneath the controls of its pages
        SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The map owns the control through a unique_ptr, so the raw pointers kept in pages_ and
    // sheet_controls_ stay valid as the map grows.
    auto& slot = controls_[name];
    slot = std::make_unique<Control>(*this, child, name, kind);
    if (kind == ControlKind::PageControl) pages_[child].control = slot.get();
    // Only a tab sheet governs whether its controls show; any other container just shifts their
    // position. The window was created visible, so it is hidden here when its sheet is not
    // showing, while its own visibility stays on for when the sheet is chosen.
    if (container && container->kind() == ControlKind::TabSheet) {
        sheet_controls_[container].push_back(slot.get());
        slot->place_on_sheet(container);
        if (!sheet_showing(container)) ShowWindow(child, SW_HIDE);
    }
    return *slot;
}

// A sheet is a hidden window over its page control's display area (so the
// controls placed on it are positioned relative to that area) and a tab.
// The first sheet of a page control is the chosen one until another is.
Control& Form::add_tab_sheet(const std::wstring& name, const std::wstring& caption, const Control* pages) {
    if (!pages || pages->kind() != ControlKind::PageControl)
        throw std::logic_error("tab sheet " + narrow(name) + " needs a page control");
    HWND tabs = pages->handle();
    // The new tab goes last. The count covers shown tabs only, which agrees with number_tabs: with
    // three sheets, one of them hidden, the count is 2 and the new sheet gets index 2.
    const int index = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(caption.c_str());
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    RECT area = pages->bounds();
    // With FALSE the message shrinks the page control's rectangle to the display area below its
    // tabs. The result stays in the form's client coordinates, which the sheet's window needs.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    HWND sheet = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, area.left, area.top, area.right - area.left,
                                 area.bottom - area.top, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_id_++)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!sheet) throw std::runtime_error("cannot create tab sheet " + narrow(name));
    auto& slot = controls_[name];
    slot = std::make_unique<Control>(*this, sheet, name, ControlKind::TabSheet);
    slot->attach_tab(tabs, index);
    // set_tab_visible reads this text back when it inserts the tab again, since hiding a tab
    // deletes it from the tab control.
    slot->set_text(caption);
    Pages& page = pages_[tabs];
    page.sheets.push_back(slot.get());
    // Nothing is chosen for the first sheet, nor when the tabs of all earlier sheets are hidden;
    // in both cases the new sheet becomes the chosen one.
    if (!page.chosen) {
        page.chosen = slot.get();
        SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    return *slot;
}

// A null sheet means the control sits on no sheet, so no sheet holds it back. Otherwise the sheet
// must be the chosen one of its page control, and that page control must not be hidden by code.
bool Form::sheet_showing(const Control* sheet) const {
    if (!sheet) return true;
    auto it = pages_.find(sheet->page_control());
    if (it == pages_.end()) return false;
    return it->second.chosen == sheet && it->second.control->own_visible();
}

// Brings the windows of all controls on a page control's sheets in line with the chosen sheet and
// their own visibility. It must run after each change of the choice. SW_SHOWNA shows a control
// without activating it.
void Form::show_sheet_controls(HWND page_control) {
    auto it = pages_.find(page_control);
    if (it == pages_.end()) return;
    for (Control* sheet : it->second.sheets) {
        const bool showing = sheet_showing(sheet);
        for (Control* child : sheet_controls_[sheet])
            ShowWindow(child->handle(), showing && child->own_visible() ? SW_SHOWNA : SW_HIDE);
    }
}

// Does nothing for a sheet whose tab is hidden. TCM_SETCURSEL sends no TCN_SELCHANGE, so calling
// this from the handler of that notice does not loop.
void Form::show_tab_sheet(Control& sheet) {
    auto it = pages_.find(sheet.page_control());
    if (it == pages_.end() || !sheet.tab_visible()) return;
    it->second.chosen = &sheet;
    SendMessageW(sheet.page_control(), TCM_SETCURSEL, static_cast<WPARAM>(sheet.tab_index()), 0);
    show_sheet_controls(sheet.page_control());
}

// Null when the control is not a known page control or when none of its tabs is shown.
Control* Form::chosen_tab_sheet(const Control& pages) const {
    auto it = pages_.find(pages.handle());
    return it == pages_.end() ? nullptr : it->second.chosen;
}

// Each shown tab's index is the number of shown tabs before it.
void Form::number_tabs(Pages& pages) {
    int index = 0;
    for (Control* sheet : pages.sheets)
        sheet->attach_tab(sheet->page_control(), sheet->tab_visible() ? index++ : -1);
}

// Hiding deletes the tab and showing inserts it anew, while the sheet keeps its place in
// pages.sheets, so a tab returns to its old position among the others. A call that changes nothing
// returns early.
void Form::set_tab_visible(Control& sheet, bool visible) {
    auto it = pages_.find(sheet.page_control());
    if (it == pages_.end() || sheet.tab_visible() == visible) return;
    Pages& pages = it->second;
    HWND tabs = sheet.page_control();
    const auto place = std::find(pages.sheets.begin(), pages.sheets.end(), &sheet);
    if (visible) {
        // The tab goes behind the shown tabs that precede it. With sheets A, B, C and B hidden, A
        // has index 0 and C has 1; showing B counts one tab before it and inserts at 1, and
        // number_tabs then moves C to 2.
        int index = 0;
        for (auto before = pages.sheets.begin(); before != place; ++before)
            if ((*before)->tab_visible()) ++index;
        const std::wstring caption = sheet.text();
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(caption.c_str());
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        sheet.attach_tab(tabs, index);
        if (!pages.chosen) pages.chosen = &sheet;
    } else {
        SendMessageW(tabs, TCM_DELETEITEM, static_cast<WPARAM>(sheet.tab_index()), 0);
        sheet.attach_tab(tabs, -1);
        // When the chosen tab goes, the next shown sheet after it takes over, else the nearest
        // shown one before it, else none. A reverse iterator made from place starts at the element
        // just before it, so that search runs backwards from the neighbour.
        if (pages.chosen == &sheet) {
            auto next = std::find_if(place + 1, pages.sheets.end(), [](Control* s) { return s->tab_visible(); });
            auto previous = std::find_if(std::make_reverse_iterator(place), pages.sheets.rend(),
                                         [](Control* s) { return s->tab_visible(); });
            pages.chosen = next != pages.sheets.end() ? *next : previous != pages.sheets.rend() ? *previous : nullptr;
        }
    }
    // Must come before the selection below, which uses the chosen sheet's new index.
    number_tabs(pages);
    // Inserting or removing a tab may move the control's own choice.
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(pages.chosen ? pages.chosen->tab_index() : -1), 0);
    show_sheet_controls(tabs);
}

void Form::show() {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

void Form::hide() { ShowWindow(window_, SW_HIDE); }

bool Form::visible() const { return IsWindowVisible(window_) != FALSE; }

// Blocks until modal_result_ is set by a button's ModalResult or by close(), while messages go on
// being handled. The result is reset first, so the same form can be shown again.
int Form::show_modal() {
    modal_ = true;
    modal_result_ = mrNone;
    std::vector<HWND> disabled;
    for (Form* other : app_.forms()) {
        // Remembers only the windows disabled here, so modal forms can nest. If A is modal over
        // the main form and opens B, B disables A alone, and on B's return the main form stays
        // disabled until A ends.
        if (other != this && IsWindowEnabled(other->handle())) {
            EnableWindow(other->handle(), FALSE);
            disabled.push_back(other->handle());
        }
    }
    show();
    app_.run_until([this] { return modal_result_ != mrNone; });
    // The other windows are enabled before this one is hidden; otherwise Windows would find none
    // of them able to take the activation and could pass it to another program.
    for (HWND h : disabled) EnableWindow(h, TRUE);
    hide();
    modal_ = false;
    // If the loop ends without a result, the caller gets mrCancel.
    return modal_result_ == mrNone ? mrCancel : modal_result_;
}

// OnClose runs first in either case. A modal form just gets a result, mrCancel unless one is
// already set, and show_modal then hides it. Any other form is hidden here, and closing the main
// one ends the program.
void Form::close() {
    if (OnClose) app_.run_handler(OnClose);
    if (modal_) {
        if (modal_result_ == mrNone) modal_result_ = mrCancel;
        return;
    }
    hide();
    if (app_.main_form() == this) app_.terminate();
}

void Form::center_on_screen() {
    RECT r;
    GetWindowRect(window_, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    // A window larger than the screen is held at 0 so that its caption stays in reach: 1200 pixels
    // on a 1024-pixel screen would give -88.
    SetWindowPos(window_, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT Form::send(UINT msg, WPARAM wparam, LPARAM lparam) { return SendMessageW(window_, msg, wparam, lparam); }

void Form::release_brushes() {
    if (window_brush_) DeleteObject(window_brush_);
    if (edit_brush_) DeleteObject(edit_brush_);
    window_brush_ = edit_brush_ = nullptr;
}

// The brushes hold copies of the scheme's colours, so this must run after the scheme changes.
// Without a scheme they stay null and the system look returns.
void Form::refresh_colors() {
    release_brushes();
    if (const ColorScheme* scheme = app_.color_scheme()) {
        window_brush_ = CreateSolidBrush(scheme->window);
        edit_brush_ = CreateSolidBrush(scheme->edit_back);
    }
    InvalidateRect(window_, nullptr, TRUE);
}

void Form::add_tool_hint(Control& control) {
    if (!tooltip_) {
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        apply_hint_pause();
    }
    if (!tooltip_) return;
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND says uId is a window handle, and TTF_SUBCLASS lets the tool-tip window watch
    // that control's mouse messages itself, so the form relays none.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control.handle());
    tool.lpszText = const_cast<wchar_t*>(control.hint().c_str());
    // The old entry is removed before the new one is added, so a changed hint replaces the former
    // text and an empty hint just removes it.
    SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!control.hint().empty()) SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form::apply_hint_pause() {
    // The tool-tip control takes the time as a signed 16-bit value: a longer
    // time would wrap round to a short or negative one, so it is held at
    // the longest the control can show.
    constexpr int kLongestAutoPop = 32767;
    // The value is in milliseconds: 60000 becomes 32767, and a negative one becomes 0. With no
    // tool-tip window yet nothing is sent; add_tool_hint calls this again when it creates one.
    const int pause = std::clamp(app_.hint_hide_pause(), 0, kLongestAutoPop);
    if (tooltip_) SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(pause, 0));
}

void Form::add_timer(Timer* timer) { timers_.push_back(timer); }

void Form::remove_menu(PopupMenu* menu) { std::erase(menus_, menu); }

MenuItem* Form::find_menu_item(const std::wstring& name) const {
    for (PopupMenu* menu : menus_)
        if (MenuItem* item = menu->find(name)) return item;
    return nullptr;
}

void Form::remove_timer(Timer* timer) { std::erase(timers_, timer); }

Control* Form::find_by_handle(HWND handle) const {
    for (const auto& [name, control] : controls_) {
        if (control->handle() == handle) return control.get();
    }
    return nullptr;
}

// Sets the text and background colours for a control about to paint and returns the brush for its
// background; FALSE leaves both to Windows. A control's own font colour wins over the scheme's.
INT_PTR Form::control_color(HDC dc, HWND child, bool edit) {
    const ColorScheme* scheme = app_.color_scheme();
    Control* control = find_by_handle(child);
    bool own_color = control && control->has_font_color();
    if (!scheme && !own_color) return FALSE;  // the system look
    if (edit && scheme) {
        SetTextColor(dc, own_color ? control->font_color() : scheme->edit_text);
        SetBkColor(dc, scheme->edit_back);
        return reinterpret_cast<INT_PTR>(edit_brush_);
    }
    // Past the early return, a null scheme implies the control has its own colour, so scheme is
    // not dereferenced when null here.
    SetTextColor(dc, own_color ? control->font_color() : scheme->text);
    SetBkMode(dc, TRANSPARENT);
    if (edit) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    }
    SetBkColor(dc, scheme ? scheme->window : GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(scheme ? window_brush_ : GetSysColorBrush(COLOR_BTNFACE));
}

// Turns a WM_COMMAND into OnExit, OnChange or OnClick. lparam holds the control's window, or zero
// when the command comes from no control.
void Form::on_command(WPARAM wparam, LPARAM lparam) {
    int id = LOWORD(wparam);
    int code = HIWORD(wparam);
    Control* control = lparam ? find_by_handle(reinterpret_cast<HWND>(lparam)) : nullptr;
    if (!control && lparam == 0) {
        // Enter and Esc: the dialog manager reports IDOK / IDCANCEL.
        HWND child = GetDlgItem(window_, id);
        control = child ? find_by_handle(child) : nullptr;
        if (!control) {
            // Esc closes a dialog; the main window stays (closing it would
            // end the program).
            if (id == IDCANCEL && app_.main_form() != this) close();
            return;
        }
        // Enter or Esc matched a control with that id, so it counts as a press of it.
        code = BN_CLICKED;
    }
    if (!control) {
        if (id == IDCANCEL && code == BN_CLICKED && app_.main_form() != this) close();
        return;
    }
    bool changed = false;
    bool clicked = false;
    switch (control->kind()) {
        case ControlKind::Edit:
        case ControlKind::Memo:
            changed = code == EN_CHANGE;
            if (code == EN_KILLFOCUS && control->OnExit) app_.run_handler(control->OnExit);
            break;
        case ControlKind::ComboBox:
            changed = code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
            // Its own leave notice, or an edit's as the test bench sends it.
            if ((code == CBN_KILLFOCUS || code == EN_KILLFOCUS) && control->OnExit) app_.run_handler(control->OnExit);
            break;
        case ControlKind::ListBox: changed = code == LBN_SELCHANGE; break;
        // Static controls report a click as STN_CLICKED, which has the same value as BN_CLICKED
        // (0), so labels and panels come through here as well as buttons.
        default: clicked = code == BN_CLICKED; break;
    }
    if (changed && control->OnChange) app_.run_handler(control->OnChange);
    if (clicked) {
        // The result is stored before OnClick runs, so a handler that calls close() keeps it:
        // close() sets mrCancel only when there is none.
        if (control->ModalResult != mrNone && modal_) modal_result_ = control->ModalResult;
        if (control->OnClick) app_.run_handler(control->OnClick);
    }
}

INT_PTR CALLBACK Form::dialog_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
        // The creation call has not returned yet, so window_ is set here for messages that arrive
        // before the constructor assigns it.
        reinterpret_cast<Form*>(lparam)->window_ = hwnd;
        return TRUE;
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Holds for messages sent before WM_INITDIALOG and for those sent after the destructor clears
    // the pointer.
    if (!form) return FALSE;
    return form->handle_message(msg, wparam, lparam);
}

// List view rows whose control has a draw handler get their colour and
// weight from it.
INT_PTR Form::custom_draw(LPARAM lparam) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
    Control* list = find_by_handle(draw->nmcd.hdr.hwndFrom);
    if (!list || list->kind() != ControlKind::ListView || !list->OnDrawRow) return FALSE;
    LONG_PTR result = CDRF_DODEFAULT;
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        // Windows asks about the single rows only if the answer to the first stage requests it.
        result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        COLORREF color = GetSysColor(COLOR_WINDOWTEXT);
        bool bold = false;
        list->OnDrawRow(static_cast<int>(draw->nmcd.dwItemSpec), color, bold);
        draw->clrText = color;
        if (bold) {
            SelectObject(draw->nmcd.hdc, list->bold_font());
            // Tells the list view that the font in its device context was changed; otherwise it
            // would not take the new one into account.
            result = CDRF_NEWFONT;
        }
    }
    // A dialog procedure's return value only says whether it handled the message; the answer
    // itself travels through DWLP_MSGRESULT.
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR Form::handle_message(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_COMMAND: on_command(wparam, lparam); return TRUE;
        case WM_CLOSE: close(); return TRUE;
        case WM_CONTEXTMENU: {
            // A right click (or the menu key) on a control that has a menu.
            Control* control = find_by_handle(reinterpret_cast<HWND>(wparam));
            if (!control || !control->OnContextMenu) return FALSE;
            POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The menu key sends -1, -1 in place of a mouse position, so the menu opens at the
            // control's lower left corner, converted to screen coordinates.
            if (at.x == -1 && at.y == -1) {
                const RECT r = control->bounds();
                at = {r.left, r.bottom};
                ClientToScreen(window_, &at);
            }
            control->OnContextMenu(at.x, at.y);
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
                // A row newly chosen in a list view.
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
                Control* list = find_by_handle(header->hwndFrom);
                // One choice can bring several of these notices. Moving from row 2 to row 5
                // reports row 2 losing the selected state and row 5 gaining it; just the gain
                // fires OnChange.
                if (list && (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                    !(change->uOldState & LVIS_SELECTED) && list->OnChange)
                    app_.run_handler(list->OnChange);
                return TRUE;
            }
            if (header->code == static_cast<UINT>(NM_DBLCLK)) {
                Control* list = find_by_handle(header->hwndFrom);
                if (list && list->OnDblClick) app_.run_handler(list->OnDblClick);
                return TRUE;
            }
            if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) return custom_draw(lparam);
            if (header->code != static_cast<UINT>(TCN_SELCHANGE)) return FALSE;
            const LRESULT chosen = SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0);
            auto pages = pages_.find(header->hwndFrom);
            if (pages == pages_.end()) return TRUE;
            // Sheets are matched by tab index, not by place in the list, because hidden sheets
            // have no tab: with A hidden before B and C, tab 1 is C.
            for (Control* sheet : pages->second.sheets) {
                if (sheet->tab_visible() && sheet->tab_index() == chosen) {
                    show_tab_sheet(*sheet);
                    break;
                }
            }
            return TRUE;
        }
        case WM_SETCURSOR: {
            Control* under = find_by_handle(reinterpret_cast<HWND>(wparam));
            if (!under || !under->hand_cursor()) return FALSE;
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        case WM_SHOWWINDOW:
            // A zero lparam means the form was shown by a ShowWindow call, not because its owner
            // was restored.
            if (wparam && lparam == 0 && OnShow) app_.run_handler(OnShow);
            return FALSE;
        case WM_SIZE:
            if (wparam == SIZE_MINIMIZED && app_.main_form() == this && app_.OnMinimize) {
                app_.run_handler(app_.OnMinimize);
            }
            return FALSE;
        case WM_TIMER:
            for (Timer* timer : timers_) {
                if (timer->id() == wparam) {
                    // Returning right after fire() keeps the loop from going on over timers_,
                    // which the timer's handler may have changed.
                    timer->fire();
                    return TRUE;
                }
            }
            return FALSE;
        case WM_CTLCOLORDLG:
            // For the WM_CTLCOLOR messages a dialog procedure returns the brush directly, not
            // through DWLP_MSGRESULT.
            if (app_.color_scheme()) return reinterpret_cast<INT_PTR>(window_brush_);
            return FALSE;
        // Disabled and read-only edits send WM_CTLCOLORSTATIC too, so they take the form's
        // background instead of the edit colours.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return control_color(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), false);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return control_color(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), true);
        default:
            if (msg == TrayIcon::kNotifyMessage && tray_) {
                tray_->notify(lparam);
                return TRUE;
            }
            return FALSE;
    }
}

}  // namespace formkit
