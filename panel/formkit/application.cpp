/*
 * Keeps the hidden window, the message loops and the settings that the forms share. The three
 * loops, run, process_messages and run_until, take messages from the queue and pass them to
 * dispatch, which offers each to OnMessage, then to the keyboard handling of the form it belongs
 * to, and then to its window. Deferred calls wait in calls_ and are woken by a message posted to
 * the hidden window. Once a loop meets WM_QUIT, terminated_ stays set and stops the others too.
 */
#include "panel/formkit/application.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "panel/formkit/form.h"

namespace formkit {

namespace {

constexpr UINT kRunQueuedCalls = WM_APP + 1;
// Gives the static window_proc a way to the object and lets the constructor refuse a second one.
Application* g_application = nullptr;

}  // namespace

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures, the second fills. "ü" is two bytes of UTF-8 and gives n = 1.
    // Empty text returns earlier because the system call rejects a length of zero.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

Application::Application(const std::wstring& title) {
    if (g_application) throw std::logic_error("only one Application per process");
    g_application = this;

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = window_proc;
    cls.hInstance = module;
    cls.hIcon = LoadIconW(module, MAKEINTRESOURCEW(1));
    if (!cls.hIcon) cls.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    cls.lpszClassName = kWindowClass;
    // The class stays registered after the object is gone; a later Application in the same process
    // then fails to register it again and uses the existing one.
    RegisterClassExW(&cls);
    // A top-level window (not message-only), so FindWindow finds it on
    // every Windows version; it is never shown.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              module, nullptr);
    if (!window_) throw std::runtime_error("cannot create the application window");
}

Application::~Application() {
    if (window_) DestroyWindow(window_);
    g_application = nullptr;
}

Application& Application::instance() {
    if (!g_application) throw std::logic_error("no Application exists");
    return *g_application;
}

void Application::set_title(const std::wstring& title) { SetWindowTextW(window_, title.c_str()); }

std::wstring Application::title() const {
    // A title longer than 511 characters is cut.
    wchar_t buffer[512];
    int n = GetWindowTextW(window_, buffer, 512);
    return std::wstring(buffer, static_cast<size_t>(n));
}

void Application::dispatch(MSG& msg) {
    bool handled = false;
    if (OnMessage) {
        run_handler([&] { OnMessage(msg, handled); });
    }
    if (handled) return;
    // Tab, Enter and Esc move between and press the controls of a form.
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // IsDialogMessageW dispatches what it handles, so returning at once avoids a second delivery.
    // It also leaves the loop before forms_, which a handler may have changed, is read again.
    // Messages without a window have no root and skip the forms.
    for (Form* form : forms_) {
        if (root && form->handle() == root && IsDialogMessageW(root, &msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

int Application::run() {
    MSG msg;
    while (!terminated_) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT and -1 an error; both end the loop.
        if (got <= 0) {
            terminated_ = true;
            break;
        }
        dispatch(msg);
    }
    return 0;
}

void Application::process_messages() {
    MSG msg;
    while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            // The quit message goes back into the queue so that an enclosing loop reading it
            // directly ends as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        dispatch(msg);
    }
}

void Application::run_until(const std::function<bool()>& done) {
    MSG msg;
    // done() is tested only between messages, so a condition that changes without one goes
    // unnoticed until the next message arrives.
    while (!terminated_ && !done()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            terminated_ = true;
            PostQuitMessage(0);
            break;
        }
        dispatch(msg);
    }
}

void Application::terminate() {
    // terminated_ is not set here but when a loop takes WM_QUIT, after the messages already
    // posted.
    if (!terminated_) PostQuitMessage(0);
}

void Application::queue_call(std::function<void()> fn) {
    calls_.push_back(std::move(fn));
    PostMessageW(window_, kRunQueuedCalls, 0, 0);
}

void Application::run_queued_calls() {
    if (calls_.empty()) return;
    // The call leaves the queue before it runs: if it pumps messages itself, the next wake-up
    // finds the following call and not this one again.
    std::function<void()> fn = std::move(calls_.front());
    calls_.pop_front();
    run_handler(fn);
}

void Application::run_handler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        show_exception(error);
    }
}

void Application::show_exception(const std::exception& error) {
    message_box(widen(error.what()), title(), MB_OK | MB_ICONERROR);
}

int Application::message_box(const std::wstring& text, const std::wstring& caption, UINT flags) {
    // The active window owns the box, which keeps it in front of an open dialog; the main form is
    // only the fallback.
    HWND owner = GetActiveWindow();
    if (!owner && main_form_) owner = main_form_->handle();
    if (message_box_handler_) return message_box_handler_(owner, text, caption, flags);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

MessageBoxHandler Application::set_message_box_handler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(message_box_handler_);
    message_box_handler_ = std::move(handler);
    return previous;
}

void Application::set_hint_hide_pause(int milliseconds) {
    hint_hide_pause_ = milliseconds;
    for (Form* form : forms_) form->apply_hint_pause();
}

void Application::set_color_scheme(const ColorScheme* scheme) {
    // Only the pointer is kept, so the scheme must outlive its use; null goes back to the system
    // look.
    scheme_ = scheme;
    for (Form* form : forms_) form->refresh_colors();
}

void Application::add_form(Form* form) { forms_.push_back(form); }

void Application::remove_form(Form* form) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    // Without this, message_box could ask a destroyed form for its handle.
    if (main_form_ == form) main_form_ = nullptr;
}

LRESULT CALLBACK Application::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kRunQueuedCalls && g_application && g_application->window_ == hwnd) {
        g_application->run_queued_calls();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace formkit
