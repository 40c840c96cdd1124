// A form: one top-level window with named controls, built from a dialog
// resource (layout compiled from a .rc file) or in code with pixel
// positions. Each panel form derives from Form, keeps references to its
// controls and binds their events to its handlers:
//     Button1.OnClick = [this] { Button1Click(); };
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/formkit/control.h"

namespace formkit {

class Application;
class MenuItem;
class PopupMenu;
class Timer;
class TrayIcon;

struct ControlName {
    const wchar_t* name;
    int id;  // the control's id in the dialog resource
};

// Modal results, as the buttons of a dialog set them.
enum ModalResult { mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrYes = IDYES, mrNo = IDNO };

class Form {
public:
    // From a dialog resource of module (the program itself when null); names
    // lists the controls the form's code uses.
    Form(Application& app, const wchar_t* resource, std::initializer_list<ControlName> names,
         HINSTANCE module = nullptr);
    // An empty form of the given client size in pixels; controls are added
    // with add_control.
    Form(Application& app, const std::wstring& caption, int client_width, int client_height);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Application& app() const { return app_; }
    HWND handle() const { return window_; }

    std::wstring caption() const;
    void set_caption(const std::wstring& caption);

    Control& control(const std::wstring& name) const;
    bool has_control(const std::wstring& name) const;
    // Position relative to container (a group box or panel) when one is given.
    // extra_style adds window styles to the kind's own (LBS_EXTENDEDSEL: a
    // list box with several lines chosen at once); for a combo box, type
    // bits given there replace the pick-only list (CBS_DROPDOWN: one that
    // takes typed text too).
    Control& add_control(ControlKind kind, const std::wstring& name, const std::wstring& text, int left, int top,
                         int width, int height, const Control* container = nullptr, DWORD extra_style = 0);

    // Chooses a tab: its sheet's controls show (those the code has not
    // hidden), those of the other sheets hide. A sheet whose tab is hidden
    // cannot be chosen.
    void show_tab_sheet(Control& sheet);
    // The chosen sheet of a page control; null when none (every tab hidden).
    Control* chosen_tab_sheet(const Control& pages) const;
    // Hides a sheet's tab (it leaves the row of tabs and its controls hide;
    // when it was chosen the next shown tab is chosen, else the one before)
    // or shows it again in its place among its page control's sheets (and
    // chooses it when no tab was left).
    void set_tab_visible(Control& sheet, bool visible);

    void show();
    void hide();
    bool visible() const;
    // Shows the form and runs the loop until a button or close() sets a
    // modal result; every other form is disabled meanwhile.
    int show_modal();
    bool is_modal() const { return modal_; }
    int modal_result() const { return modal_result_; }
    void set_modal_result(int result) { modal_result_ = result; }
    // Main form: ends the program. Modal form: result mrCancel unless one is
    // set. Other forms are hidden.
    void close();
    void center_on_screen();

    LRESULT send(UINT msg, WPARAM wparam, LPARAM lparam);
    void refresh_colors();
    void apply_hint_pause();

    std::function<void()> OnShow;
    std::function<void()> OnClose;

    // Used by the kit's own pieces.
    void add_timer(Timer* timer);
    void remove_timer(Timer* timer);
    void set_tray_icon(TrayIcon* tray) { tray_ = tray; }
    void add_menu(PopupMenu* menu) { menus_.push_back(menu); }
    void remove_menu(PopupMenu* menu);
    // An item of any of the form's menus; nullptr when none has the name.
    MenuItem* find_menu_item(const std::wstring& name) const;
    void add_tool_hint(Control& control);
    HFONT font() const { return font_; }
    // Whether controls on this sheet may show: it is chosen and its page
    // control is shown (true for no sheet).
    bool sheet_showing(const Control* sheet) const;
    // Shows or hides the controls of every sheet of a page control as their
    // own visibility and their sheets say.
    void show_sheet_controls(HWND page_control);

private:
    static INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    INT_PTR handle_message(UINT msg, WPARAM wparam, LPARAM lparam);
    INT_PTR custom_draw(LPARAM lparam);
    INT_PTR control_color(HDC dc, HWND child, bool edit);
    void on_command(WPARAM wparam, LPARAM lparam);
    Control* find_by_handle(HWND handle) const;
    HWND owner_window() const;
    Control& add_tab_sheet(const std::wstring& name, const std::wstring& caption, const Control* pages);
    void release_brushes();

    Application& app_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HWND tooltip_ = nullptr;
    std::map<std::wstring, std::unique_ptr<Control>> controls_;
    std::vector<Timer*> timers_;
    std::vector<PopupMenu*> menus_;
    // The controls on each sheet, and each page control's sheets in the
    // order they were made with the chosen one.
    std::map<const Control*, std::vector<Control*>> sheet_controls_;
    struct Pages {
        Control* control = nullptr;
        std::vector<Control*> sheets;
        Control* chosen = nullptr;
    };
    std::map<HWND, Pages> pages_;
    void number_tabs(Pages& pages);
    TrayIcon* tray_ = nullptr;
    HBRUSH window_brush_ = nullptr;
    HBRUSH edit_brush_ = nullptr;
    int next_id_ = 1000;
    bool modal_ = false;
    int modal_result_ = mrNone;
};

}  // namespace formkit
