// The application object: the hidden top-level window of class "TApplication"
// that carries the program's title (other instances find a running panel by
// it), the message loop, message boxes, the colour scheme and the hint time
// shared by every form. One per process.
#pragma once

#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace formkit {

class Form;
struct ColorScheme;

// Sees every message the loop takes from the queue before it is dispatched;
// setting handled drops the message.
using MessageHook = std::function<void(MSG& msg, bool& handled)>;

// Shows a message box and returns the pressed button (IDOK, IDYES ...).
using MessageBoxHandler =
    std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)>;

class Application {
public:
    static constexpr const wchar_t* kWindowClass = L"TApplication";

    explicit Application(const std::wstring& title = L"");
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& instance();

    HWND handle() const { return window_; }
    void set_title(const std::wstring& title);
    std::wstring title() const;

    // Closing the main form ends run().
    void set_main_form(Form* form) { main_form_ = form; }
    Form* main_form() const { return main_form_; }

    int run();
    void process_messages();
    // Runs the loop until done() holds or the program is ending.
    void run_until(const std::function<bool()>& done);
    void terminate();
    bool terminated() const { return terminated_; }

    MessageHook OnMessage;
    std::function<void()> OnMinimize;

    // Runs fn from the message loop, after the messages already queued.
    void queue_call(std::function<void()> fn);

    // Event handlers run through here: an escaping exception is shown in an
    // error box and ends only that handler, so one failing action never takes
    // the program down.
    void run_handler(const std::function<void()>& handler);
    void show_exception(const std::exception& error);

    int message_box(const std::wstring& text, const std::wstring& caption, UINT flags);
    // Replaces the system message box (tests answer boxes this way);
    // returns the previous handler.
    MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

    int hint_hide_pause() const { return hint_hide_pause_; }
    void set_hint_hide_pause(int milliseconds);

    const ColorScheme* color_scheme() const { return scheme_; }
    void set_color_scheme(const ColorScheme* scheme);

    const std::vector<Form*>& forms() const { return forms_; }
    void add_form(Form* form);
    void remove_form(Form* form);

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    void dispatch(MSG& msg);
    void run_queued_calls();

    HWND window_ = nullptr;
    Form* main_form_ = nullptr;
    std::vector<Form*> forms_;
    std::deque<std::function<void()>> calls_;
    MessageBoxHandler message_box_handler_;
    const ColorScheme* scheme_ = nullptr;
    int hint_hide_pause_ = 5000;
    bool terminated_ = false;
};

// UTF-8 (exception texts, SQLite) to the wide text of the Windows API and back.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& text);

}  // namespace formkit
