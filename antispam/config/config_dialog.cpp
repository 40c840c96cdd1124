/*
 * Shows the settings in a tabbed modal dialog and, on OK, writes them and the two pattern lists
 * back. ShowConfigDialog runs a TOKBottomDlg, which reads the list files first and then opens the
 * window; FormCreate makes the pages, Fill loads the values and FormShow sets what depends on
 * them. The pages send their commands up to the dialog, where Command picks the handler. Accept
 * checks the controls, saves the settings file, updates the caller's object and saves the lists
 * last.
 */
#include "antispam/config/config_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "antispam/checks/list_files.h"
#include "antispam/config/config_fields.h"
#include "antispam/config/config_ids.h"
#include "antispam/config/pick_folder.h"
#include "antispam/config/product_image.h"
#include "antispam/daemon/module_version.h"
#include "antispam/lib/line_list.h"
#include "antispam/preprocess/token_plugins.h"

namespace skorvel {

namespace {

// The form as designed: its client size at this many pixels per inch.
constexpr int kDesignPpi = 120;
constexpr int kDesignWidth = 622, kDesignHeight = 448;
// Design pixels as well; Scaled converts them before use.
constexpr int kButtonWidth = 75, kButtonHeight = 25, kMargin = 8;

// The order is fixed by the resource ids: tab i shows the page made from template IDD_PAGE_GENERAL
// + i. A title added or moved here needs its template at the same offset.
constexpr const char* kPageTitles[] = {
    "General settings",      "Basic settings",   "Logs/reporting",    "Advanced settings (1)",
    "Advanced settings (2)", "Message tagging",  "Database cleaning", "Bayesian settings",
    "Bayesian tokenizer",    "Exclude",          "Whitelist",         "Plugins",
};
constexpr int kPageCount = static_cast<int>(std::size(kPageTitles));

constexpr const char* kExcludeFile = "skexclde.txt";
constexpr const char* kWhiteFile = "skwhite.txt";
constexpr const char* kNotTested = "Not tested...";

constexpr const char* kAboutText =
    "Skorvel judges the mail of the Tolvane/32 mail server with a Bayesian token filter and learns from the "
    "corrections its users send.\r\n\r\n"
    "It uses these outside components:\r\n"
    "- SQLite, the token and list databases (public domain)\r\n"
    "- GNU libiconv, when iconv.dll is installed beside the daemon: character sets (GNU LGPL)\r\n"
    "- FreeImage, when FreeImage.dll is installed beside the daemon: image attributes (FreeImage Public "
    "License)\r\n"
    "- the mingw-w64 runtime (ZPL and MIT licences) and the GCC runtime libraries (GNU GPL with the GCC "
    "Runtime Library Exception)";

struct THint {
    int id;
    const char* text;
};
// Label and field are listed separately because a tool covers one window; the same text then shows
// over either.
const THint kHints[] = {
    {IDC_LOCALIP_LABEL, "192.168.0.0/16,10.0.0.0/8,127.0.0.1/8"},
    {IDC_LOCALIP, "192.168.0.0/16,10.0.0.0/8,127.0.0.1/8"},
    {IDC_HONEYPOT_LABEL, "when message is addressed to one of this address, then message is classified as SPAM."},
    {IDC_HONEYPOT, "when message is addressed to one of this address, then message is classified as SPAM."},
    {IDC_BLOCKTAG_LABEL, "When message contains one of this headers, then message is classified as SPAM."},
    {IDC_BLOCKTAG, "When message contains one of this headers, then message is classified as SPAM."},
    {IDC_VIRUSTAG_LABEL, "When message contains this sequence inheaders, message is handled as virus."},
    {IDC_VIRUSTAG, "When message contains this sequence inheaders, message is handled as virus."},
};

// File names are appended to these directories by plain concatenation, so the closing backslash
// must be there.
std::string with_backslash(const std::string& dir) { return !dir.empty() && dir.back() == '\\' ? dir : dir + "\\"; }

// Everything up to and with the last path delimiter, and what follows it.
size_t name_start(const std::string& path) {
    // The colon counts as a delimiter, so "C:spam.log" splits into "C:" and "spam.log". Without
    // any delimiter the directory part is empty and the whole text is the name.
    size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}
std::string directory_part(const std::string& path) { return path.substr(0, name_start(path)); }
std::string file_name_part(const std::string& path) { return path.substr(name_start(path)); }
// The directory without its closing delimiter, as the picker starts in it.
std::string directory_of(const std::string& path) {
    std::string dir = directory_part(path);
    // "C:\Logs\" becomes "C:\Logs", but the three characters of "C:\" stay, since "C:" alone means
    // the current directory on that drive.
    if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

std::string list_file_text(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "";
    TMyStringList lines;
    lines.LoadFromFile(path);
    std::string text;
    for (std::string_view line : lines) {
        // A Windows edit control breaks lines at CR LF pairs only.
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

TMyStringList memo_lines(HWND memo) {
    TMyStringList lines;
    lines.SetText(WindowText(memo));
    return lines;
}

// Serves one modal run. It holds references to the request and the settings, so both must outlive
// it, and the window procedure finds it through a pointer stored in the window.
class TOKBottomDlg {
public:
    TOKBottomDlg(const TConfigRequest& request, TSkorvelSettings& settings) : request_(request), settings_(settings) {}

    bool Run() {
        // The tab and up-down classes must be registered before the dialog template that uses them
        // is loaded, or the dialog cannot be created.
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
        // Read before the window exists: a list file that cannot be read
        // ends the call rather than show a dialog that would empty it.
        excludeText_ = list_file_text(settings_.bayDataDir + kExcludeFile);
        whiteText_ = list_file_text(settings_.bayDataDir + kWhiteFile);
        // The object's address travels as the init parameter and reaches DialogProc with
        // WM_INITDIALOG.
        const INT_PTR result = DialogBoxParamA(request_.module, "TOKBOTTOMDLG", request_.owner, DialogProc,
                                               reinterpret_cast<LPARAM>(this));
        if (result == -1) throw std::runtime_error("cannot show the configuration dialog");
        // After a caught exception the dialog has ended with IDCANCEL, so without this test a
        // failure would look like the user's cancel.
        if (!failure_.empty()) throw std::runtime_error(failure_);
        return result == IDOK;
    }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_INITDIALOG) SetWindowLongPtrA(window, DWLP_USER, lparam);
        auto* self = reinterpret_cast<TOKBottomDlg*>(GetWindowLongPtrA(window, DWLP_USER));
        // Some messages, WM_SETFONT among them, come before WM_INITDIALOG has stored the pointer;
        // they get the default handling.
        if (!self) return FALSE;
        // No exception may cross the system's window code: it closes the
        // dialog and is raised again once the dialog is gone.
        try {
            return self->Handle(window, message, wparam, lparam);
        } catch (const std::exception& e) {
            self->failure_ = e.what();
        } catch (...) {
            self->failure_ = "unexpected failure";
        }
        EndDialog(window, IDCANCEL);
        return TRUE;
    }

    // The pages pass their controls' notifications up to the dialog, which
    // keeps all the handlers in one place.
    static INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case WM_INITDIALOG:
                return TRUE;
            case WM_COMMAND:
                // The control id and the notification code are both in wparam, so Command can
                // treat page controls and the dialog's own buttons alike.
                SendMessageA(GetParent(page), WM_COMMAND, wparam, lparam);
                return TRUE;
            case WM_DRAWITEM: {
                const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
                if (item->CtlID != IDC_PRODUCT_IMAGE) return FALSE;
                DrawProductImage(*item);
                return TRUE;
            }
            case WM_SETCURSOR:
                // For this message wparam is the window under the pointer, so only the image gets
                // the hand.
                if (GetDlgCtrlID(reinterpret_cast<HWND>(wparam)) != IDC_PRODUCT_IMAGE) return FALSE;
                SetCursor(LoadCursor(nullptr, IDC_HAND));
                // A dialog procedure hands back a message's result through this slot; TRUE tells
                // the system the cursor is set and must not be replaced.
                SetWindowLongPtrA(page, DWLP_MSGRESULT, TRUE);
                return TRUE;
        }
        return FALSE;
    }

    // The controls are children of their pages, not of the dialog, so GetDlgItem on the dialog
    // alone would miss them. The first page that has the id wins, which means an id must not be
    // used on two pages. The dialog's own controls come last, and an unknown id gives null.
    HWND Control(int id) const {
        for (HWND page : pages_)
            if (HWND control = GetDlgItem(page, id)) return control;
        return GetDlgItem(dialog_, id);
    }
    // The finder captures this object, so it must not be kept beyond the dialog's life.
    TControlFinder Finder() const {
        return [this](int id) { return Control(id); };
    }
    void SetText(int id, const std::string& text) const { SetWindowTextA(Control(id), text.c_str()); }
    std::string Text(int id) const { return WindowText(Control(id)); }

    INT_PTR Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case WM_INITDIALOG:
                dialog_ = window;
                // The order matters: Fill needs the pages that FormCreate makes, and FormShow
                // derives the log name from the label that Fill has set.
                FormCreate();
                Fill();
                FormShow();
                return TRUE;
            case WM_NOTIFY: {
                const auto* header = reinterpret_cast<const NMHDR*>(lparam);
                // This notification comes after the selection has changed, so the index asked for
                // is already the new page's.
                if (header->idFrom == IDC_PAGES && header->code == TCN_SELCHANGE)
                    ShowPage(static_cast<int>(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)));
                return FALSE;
            }
            case WM_COMMAND:
                return Command(LOWORD(wparam), HIWORD(wparam));
        }
        return FALSE;
    }

    INT_PTR Command(int id, int code) {
        // Setting an edit control's text sends EN_CHANGE before the call returns. While the code
        // itself fills the controls these are swallowed, so no handler works on half-filled pages.
        if (filling_) return TRUE;
        switch (id) {
            case IDOK:
                if (code == BN_CLICKED) Accept();
                return TRUE;
            case IDCANCEL:
                // The Esc key and the window's close box arrive as this id too, so the
                // notification code is not tested.
                EndDialog(dialog_, IDCANCEL);
                return TRUE;
            case IDC_EXPIRE:
                if (code == EN_CHANGE) SpinEdit4Change();
                return TRUE;
            case IDC_LOGNAME:
                if (code == EN_CHANGE) Edit6Change();
                return TRUE;
        }
        if (id == IDC_PRODUCT_IMAGE && code == STN_CLICKED) {
            Image1Click();
            return TRUE;
        }
        // Those left are push buttons, for which only a click counts, not focus or paint
        // notifications.
        if (code != BN_CLICKED) return FALSE;
        switch (id) {
            case IDC_LOGDIR_SELECT:
                Button1Click();
                return TRUE;
            case IDC_DATADIR_SELECT:
                Button2Click();
                return TRUE;
            case IDC_QUEUE_SELECT:
                Button3Click();
                return TRUE;
            case IDC_EXCLUDE_DOTEST:
                Button4Click();
                return TRUE;
            case IDC_WHITE_DOTEST:
                Button5Click();
                return TRUE;
        }
        return FALSE;
    }

    // The form's size is given in pixels at 120 pixels per inch; on another
    // screen it grows or shrinks with the screen, as its font does.
    void FormCreate() {
        HDC screen = GetDC(nullptr);
        ppi_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        // A zero resolution would scale every size to nothing, so the design's own is taken
        // instead.
        if (ppi_ <= 0) ppi_ = kDesignPpi;
        // At 96 pixels per inch the client area becomes 498 by 358.
        RECT frame{0, 0, Scaled(kDesignWidth), Scaled(kDesignHeight)};
        // SetWindowPos takes the outer size, so the frame and caption are added around the wanted
        // client area.
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(dialog_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongA(dialog_, GWL_EXSTYLE)));
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        SetWindowPos(dialog_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

        tabs_ = GetDlgItem(dialog_, IDC_PAGES);
        for (int i = 0; i < kPageCount; ++i) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(kPageTitles[i]);
            SendMessageA(tabs_, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
            // The dialog has to be the parent, since PageProc sends commands to GetParent(page)
            // and PageOf compares parents with this array.
            pages_[i] = CreateDialogParamA(request_.module, MAKEINTRESOURCEA(IDD_PAGE_GENERAL + i), dialog_, PageProc,
                                           0);
            if (!pages_[i]) throw std::runtime_error("cannot make the configuration page " + std::to_string(i + 1));
            // Made at its template's size, which holds all its controls.
            RECT made;
            GetClientRect(pages_[i], &made);
            // All pages share one display area, so it has to hold the widest and the tallest of
            // them.
            pageSize_.cx = std::max<LONG>(pageSize_.cx, made.right);
            pageSize_.cy = std::max<LONG>(pageSize_.cy, made.bottom);
        }
        // Comes after the loop because it needs the final pageSize_; the hints in turn look up
        // controls on the finished pages.
        Layout();
        MakeHints();
    }

    // MulDiv multiplies in 64 bits and rounds to the nearest: a 75 pixel button is 60 pixels wide
    // at 96 per inch.
    int Scaled(int designPixels) const { return MulDiv(designPixels, ppi_, kDesignPpi); }

    // OK and Cancel at the bottom right, the page control above them, each
    // page over the page control's display area. The pages are laid out in
    // dialog units of the dialog's font; where the machine gives that font
    // wider letters than Arial's, the pages need more room than the design's
    // pixels, and the dialog grows (never shrinks) until they fit whole.
    void Layout() {
        RECT area{};
        // Each round places the controls in the present client area and measures again. If a page
        // needs 600 pixels and the area gives 560, the window grows by 40 and the next round finds
        // no shortage. The fixed bound ends the loop even if some remains.
        for (int round = 0; round < 3; ++round) {
            area = PlaceFrameControls();
            const int shortWidth = pageSize_.cx - (area.right - area.left);
            const int shortHeight = pageSize_.cy - (area.bottom - area.top);
            if (shortWidth <= 0 && shortHeight <= 0) break;
            RECT frame;
            GetWindowRect(dialog_, &frame);
            const int width = frame.right - frame.left + std::max(0, shortWidth);
            const int height = frame.bottom - frame.top + std::max(0, shortHeight);
            // When the dialog is larger than the screen the centred position would be negative;
            // zero keeps its top left corner in view.
            SetWindowPos(dialog_, nullptr, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2),
                         std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2), width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        HWND after = tabs_;  // the pages follow the page control in the tab order
        for (HWND page : pages_) {
            SetWindowPos(page, after, area.left, area.top, area.right - area.left, area.bottom - area.top,
                         SWP_NOACTIVATE);
            after = page;
        }
    }

    // The buttons and the page control in the client area as it is; the
    // page control's display area.
    RECT PlaceFrameControls() {
        RECT client;
        GetClientRect(dialog_, &client);
        const int margin = Scaled(kMargin), bw = Scaled(kButtonWidth), bh = Scaled(kButtonHeight);
        // The buttons are placed from the bottom edge up, and the page control gets what is left
        // above them.
        const int buttonsTop = client.bottom - margin - bh;
        SetWindowPos(GetDlgItem(dialog_, IDCANCEL), nullptr, client.right - margin - bw, buttonsTop, bw, bh,
                     SWP_NOZORDER);
        SetWindowPos(GetDlgItem(dialog_, IDOK), nullptr, client.right - 2 * margin - 2 * bw, buttonsTop, bw, bh,
                     SWP_NOZORDER);
        RECT area{margin, margin, client.right - margin, buttonsTop - margin};
        SetWindowPos(tabs_, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER);
        // Turns the tab control's window rectangle into the area inside its tabs and borders. The
        // result is in the dialog's client coordinates, as the input was, and so fits the pages,
        // which are children of the dialog too.
        SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
        return area;
    }

    void MakeHints() {
        HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog_, nullptr, request_.module,
                                   nullptr);
        if (!tip) return;  // the dialog works without its hints
        // Setting a maximum width makes the tip break long hints into several lines.
        SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, Scaled(400));
        for (const THint& hint : kHints) {
            TTTOOLINFOA tool{};
            tool.cbSize = sizeof tool;
            // The first flag says that uId is a window handle; the second lets the tip watch that
            // window's mouse messages itself, so the dialog relays none.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = dialog_;
            tool.uId = reinterpret_cast<UINT_PTR>(Control(hint.id));
            tool.lpszText = const_cast<char*>(hint.text);
            SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }

    void Fill() {
        filling_ = true;
        FillControls(Finder(), settings_);
        SetText(IDC_VERSION, "Version: " + ModuleFileVersion(request_.module));
        SetText(IDC_ABOUT_MEMO, kAboutText);
        // The data directory, log file and queue labels are more than display: the folder buttons
        // change them and Accept reads the values back from them.
        SetText(IDC_DATADIR_LABEL, settings_.bayDataDir);
        SetText(IDC_LOGFILE_LABEL, settings_.LogFile);
        SetText(IDC_DEFAULT_QUEUE, settings_.DefaultQueue);
        SetText(IDC_QUEUE_LABEL, settings_.Queue);
        // These texts were read in Run before the window existed; the file is not opened again
        // here.
        SetText(IDC_EXCLUDE_MEMO, excludeText_);
        SetText(IDC_WHITE_MEMO, whiteText_);
        SetText(IDC_PLUGINS_MEMO, ListPlugins());
        // Only a core older than 4.1 takes the queue from the daemon.
        EnableGroup(IDC_QUEUE_GROUP, request_.core.olderThan41);
        filling_ = false;
    }

    void FormShow() {
        filling_ = true;
        // Only the name is shown for editing: "D:\logs\a.log" gives "a.log", while the label keeps
        // the full path.
        SetText(IDC_LOGNAME, file_name_part(Text(IDC_LOGFILE_LABEL)));
        filling_ = false;
        // Called directly because the change notifications sent during filling were swallowed.
        SpinEdit4Change();
        for (int id : {IDC_EXCLUDE_TEST, IDC_WHITE_TEST}) SetText(id, "");
        for (int id : {IDC_EXCLUDE_RESULT, IDC_WHITE_RESULT}) SetText(id, kNotTested);
        AboutScrollBar();
        SendMessageA(tabs_, TCM_SETCURSEL, 0, 0);
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page has to be shown explicitly.
        ShowPage(0);
    }

    // A scroll bar only when the word-wrapped text is taller than the memo.
    void AboutScrollBar() {
        HWND memo = Control(IDC_ABOUT_MEMO);
        RECT area;
        // The formatting rectangle is the part that holds text, without borders; its width is
        // where lines wrap.
        SendMessageA(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        RECT needed{0, 0, area.right - area.left, 0};
        HDC dc = GetDC(memo);
        // A fresh device context carries the system font, so the memo's own must be selected for
        // the measured height to be right.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(memo, WM_GETFONT, 0, 0)));
        const std::string text = Text(IDC_ABOUT_MEMO);
        // DT_CALCRECT draws nothing and only extends needed.bottom, wrapping at the given width.
        // DT_NOPREFIX counts '&' as the ordinary character it is in an edit control.
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        // The old font goes back before the release, as the memo's font must not stay selected in
        // a context handed back.
        SelectObject(dc, old);
        ReleaseDC(memo, dc);
        ShowScrollBar(memo, SB_VERT, needed.bottom > area.bottom - area.top);
    }

    void ShowPage(int index) {
        for (int i = 0; i < kPageCount; ++i) ShowWindow(pages_[i], i == index ? SW_SHOW : SW_HIDE);
    }

    // Every control that lies inside the group box, and the box itself.
    void EnableGroup(int groupId, bool on) const {
        HWND group = Control(groupId);
        // A group box is not the parent of the controls drawn inside it, only their sibling.
        // Membership is therefore judged by comparing screen rectangles, and a control that sticks
        // out of the box by one pixel is left alone.
        HWND page = GetParent(group);
        RECT box;
        GetWindowRect(group, &box);
        for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(child, &r);
            if (r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom)
                EnableWindow(child, on);
        }
    }

    void SpinEdit4Change() { FollowExpireLimit(Finder()); }

    void Edit6Change() {
        // Swaps the name and keeps the directory: "D:\logs\a.log" with "b.log" typed becomes
        // "D:\logs\b.log".
        SetText(IDC_LOGFILE_LABEL, directory_part(Text(IDC_LOGFILE_LABEL)) + Text(IDC_LOGNAME));
    }

    void Button1Click() {
        std::string folder = PickFolder(dialog_, "Brelvo logfile location:", directory_of(Text(IDC_LOGFILE_LABEL)));
        // An empty answer leaves the label as it was; otherwise the new folder is joined with the
        // name now in the edit field.
        if (!folder.empty()) SetText(IDC_LOGFILE_LABEL, with_backslash(folder) + Text(IDC_LOGNAME));
    }

    void Button2Click() {
        std::string folder = PickFolder(dialog_, "Brelvo database location:", Text(IDC_DATADIR_LABEL));
        if (!folder.empty()) SetText(IDC_DATADIR_LABEL, with_backslash(folder));
    }

    void Button3Click() {
        std::string folder = PickFolder(dialog_, "Tolvane queue location:", directory_of(Text(IDC_QUEUE_LABEL)));
        if (!folder.empty()) SetText(IDC_QUEUE_LABEL, with_backslash(folder));
    }

    void TestRow(int field, int memo, int result) {
        // Tests against the memo as it stands, saved or not, with the same matcher that
        // MatchesListFile applies to the files.
        const bool match = MatchesAnyLine(Text(field), memo_lines(Control(memo)));
        SetText(result, match ? "Match!" : "Missed!");
    }
    void Button4Click() { TestRow(IDC_EXCLUDE_TEST, IDC_EXCLUDE_MEMO, IDC_EXCLUDE_RESULT); }
    void Button5Click() { TestRow(IDC_WHITE_TEST, IDC_WHITE_MEMO, IDC_WHITE_RESULT); }

    void Image1Click() { OpenProductPage(dialog_); }

    // Page index of a control, to show the page a message is about.
    int PageOf(HWND control) const {
        for (int i = 0; i < kPageCount; ++i)
            if (GetParent(control) == pages_[i]) return i;
        // A control that lies on no page, or a null handle, falls back to the first page.
        return 0;
    }

    void Complain(int id, const std::string& message) {
        HWND control = Control(id);
        const int page = PageOf(control);
        // The page is brought up before the message, so the user sees the field it is about;
        // selecting the tab alone would not switch pages.
        SendMessageA(tabs_, TCM_SETCURSEL, page, 0);
        ShowPage(page);
        MessageBoxA(dialog_, message.c_str(), "Skorvel config", MB_OK | MB_ICONWARNING);
        // Set after the message box has closed, because closing it gives the focus back to where
        // it was before.
        SetFocus(control);
        SendMessageA(control, EM_SETSEL, 0, -1);
    }

    void Accept() {
        // Work goes on in a copy, so a refused field or a failed save leaves the caller's settings
        // as they were and the dialog open.
        TSkorvelSettings taken = settings_;
        TFieldError error;
        if (!TakeControls(Finder(), taken, error)) {
            Complain(error.id, error.message);
            return;
        }
        // These three come from labels and are read here, after TakeControls has accepted the
        // rest.
        taken.LogFile = Text(IDC_LOGFILE_LABEL);
        taken.Queue = Text(IDC_QUEUE_LABEL);
        taken.bayDataDir = with_backslash(Text(IDC_DATADIR_LABEL));
        if (!WriteSettings(request_.core, request_.parameter, taken)) {
            Complain(IDC_ENABLED,
                     "The settings could not be saved to " + SettingsFileName(request_.core, request_.parameter) +
                         ". Nothing was changed.");
            return;
        }
        // Taken over only once the file is written, so the object in memory never runs ahead of
        // it.
        settings_ = taken;
        // Into the data directory as just chosen.
        const struct {
            int memo;
            const char* name;
        } lists[] = {{IDC_EXCLUDE_MEMO, kExcludeFile}, {IDC_WHITE_MEMO, kWhiteFile}};
        for (const auto& list : lists) {
            // Caught here rather than in DialogProc, which would close the dialog and lose the
            // typed lists. After the message the user can press OK again, and that repeats the
            // whole save.
            try {
                memo_lines(Control(list.memo)).SaveToFile(taken.bayDataDir + list.name);
            } catch (const std::exception& e) {
                Complain(list.memo, std::string("The list could not be saved: ") + e.what());
                return;
            }
        }
        EndDialog(dialog_, IDOK);
    }

    const TConfigRequest& request_;
    TSkorvelSettings& settings_;
    // Filled by Run and copied into the memos by Fill.
    std::string excludeText_, whiteText_;
    HWND dialog_ = nullptr;
    HWND tabs_ = nullptr;
    // Indexed like kPageTitles; null until FormCreate has made the page.
    std::array<HWND, kPageCount> pages_{};
    int ppi_ = kDesignPpi;
    // Largest client width and height among the page templates, the least room Layout tries to
    // provide.
    SIZE pageSize_{0, 0};
    bool filling_ = false;
    // Text of an exception caught in DialogProc, raised again by Run; empty when there was none.
    std::string failure_;
};

}  // namespace

bool ShowConfigDialog(const TConfigRequest& request, TSkorvelSettings& settings) {
    // True only when the dialog was left through Accept; Cancel gives false and failures are
    // thrown.
    return TOKBottomDlg(request, settings).Run();
}

}  // namespace skorvel
