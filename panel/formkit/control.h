// One control of a form, reached by the name the form's design gives it
// ("Button1", "Label4"). Setters change the control as code does; click()
// acts as the user pressing it, so tests drive a form through the same path.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace formkit {

class Form;

// A PageControl is a row of tabs; each TabSheet is one of its pages. A
// control added with a sheet as its container shows only while its own
// visibility is on, its sheet is the chosen one and the page control is
// shown: choosing a tab never shows a control the code hid. A sheet's tab
// can be hidden (Form::set_tab_visible); its controls then hide with it.
enum class ControlKind {
    Button, CheckBox, RadioButton, Label, Edit, Memo, GroupBox, ComboBox, ListBox, ListView, Panel, PageControl, TabSheet,
    ProgressBar
};

class Control {
public:
    Control(Form& form, HWND handle, std::wstring name, ControlKind kind);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& form() const { return form_; }
    HWND handle() const { return handle_; }
    const std::wstring& name() const { return name_; }
    ControlKind kind() const { return kind_; }
    int id() const;

    std::wstring text() const;
    void set_text(const std::wstring& text);

    bool checked() const;
    void set_checked(bool checked);  // fires no event

    bool enabled() const;
    void set_enabled(bool enabled);
    // Whether the control shows (whether or not the form is shown): its own
    // visibility, and for a control on a tab sheet also its sheet's.
    bool visible() const;
    // Its own visibility, as the code set it; a control on a sheet that is
    // not chosen keeps it and shows when its sheet is chosen.
    bool own_visible() const { return own_visible_; }
    void set_visible(bool visible);

    // Position and size in pixels within the form's client area.
    RECT bounds() const;
    void set_bounds(int left, int top, int width, int height);
    int left() const { return bounds().left; }
    int top() const { return bounds().top; }
    void set_left(int left);

    bool has_font_color() const { return has_font_color_; }
    COLORREF font_color() const;
    void set_font_color(COLORREF color);
    void set_font(const std::wstring& face, int points, bool bold, bool underline = false);
    // A button that shows a picture instead of its text.
    void set_image(HBITMAP bitmap);
    // Width in pixels of text in the control's font (one line).
    int text_width(const std::wstring& text) const;

    // The hand cursor over the control (links).
    bool hand_cursor() const { return hand_cursor_; }
    void set_hand_cursor(bool hand) { hand_cursor_ = hand; }

    // A tab sheet: its page control and its tab's index there (-1 while
    // its tab is hidden); the form keeps both.
    void attach_tab(HWND page_control, int index) {
        page_control_ = page_control;
        tab_index_ = index;
    }
    HWND page_control() const { return page_control_; }
    int tab_index() const { return tab_index_; }
    bool tab_visible() const { return tab_index_ >= 0; }
    // A control on a tab sheet: the sheet (null for any other control).
    const Control* sheet() const { return sheet_; }
    void place_on_sheet(const Control* sheet) { sheet_ = sheet; }

    const std::wstring& hint() const { return hint_; }
    void set_hint(const std::wstring& hint);

    // Combo boxes and list boxes.
    void clear_items();
    void add_item(const std::wstring& text);
    int item_count() const;
    std::wstring item(int index) const;
    int item_index() const;
    void set_item_index(int index);

    // List boxes made with LBS_EXTENDEDSEL: whether a line is chosen, and
    // choosing lines as the user does (no event).
    bool selected(int index) const;
    void set_selected(int index, bool selected);

    // List views.
    void add_column(const std::wstring& caption, int width);
    std::wstring column_caption(int index) const;
    void set_column_caption(int index, const std::wstring& caption);
    // Rows of a report-style list view: the caption, then the sub-items
    // (clear_items empties the list too). Choosing a row, by the user or
    // with select_row, fires OnChange (-1 clears the choice).
    void clear_rows();
    int add_row(const std::vector<std::wstring>& cells);
    int row_count() const;
    std::wstring cell(int row, int column) const;
    int selected_row() const;  // -1 when none is selected
    void select_row(int row);
    // Asked while a list view paints each row; the handler may change the
    // row's text colour and make it bold.
    std::function<void(int row, COLORREF& color, bool& bold)> OnDrawRow;
    HFONT bold_font();

    // Progress bars: a range from 0 to max and a position in it.
    void set_progress_max(int max);
    int progress_max() const;
    void set_progress_position(int position);
    int progress_position() const;

    // As a user press: nothing happens when the control is disabled or
    // hidden. A check box or radio button changes its state first. Returns
    // whether the press happened.
    bool click();

    std::function<void()> OnClick;
    // Edits: the text changed; combo boxes: a line chosen or text typed;
    // list boxes and list views: another line chosen.
    std::function<void()> OnChange;
    // List views: a row was double-clicked.
    std::function<void()> OnDblClick;
    // Edits and combo boxes: the focus left the field.
    std::function<void()> OnExit;
    // The control's menu was asked for at this screen position.
    std::function<void(int x, int y)> OnContextMenu;
    // A press on a shown modal form also ends it with this result.
    int ModalResult = 0;

private:
    Form& form_;
    HWND handle_;
    std::wstring name_;
    ControlKind kind_;
    bool has_font_color_ = false;
    COLORREF font_color_ = 0;
    HFONT font_ = nullptr;
    HFONT bold_font_ = nullptr;
    std::wstring hint_;
    bool hand_cursor_ = false;
    HWND page_control_ = nullptr;
    int tab_index_ = -1;
    std::wstring caption_;  // a tab sheet's, kept while its tab is hidden
    const Control* sheet_ = nullptr;
    bool own_visible_ = true;
};

}  // namespace formkit
