// The notification-area icon of a form, with hint, balloon and menu.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>

namespace formkit {

class Form;
class PopupMenu;

class TrayIcon {
public:
    static constexpr UINT kNotifyMessage = WM_APP + 2;

    explicit TrayIcon(Form& form);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void set_visible(bool visible);
    bool visible() const { return visible_; }
    void set_hint(const std::wstring& hint);
    const std::wstring& hint() const { return hint_; }

    std::wstring BalloonTitle;
    std::wstring BalloonHint;
    DWORD BalloonFlags = NIIF_INFO;
    void show_balloon();
    // How many balloons were shown so far.
    int balloons_shown() const { return balloons_shown_; }

    PopupMenu* Menu = nullptr;  // opened by a right click
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

    // The icon's callback message reached the form.
    void notify(LPARAM event);

private:
    NOTIFYICONDATAW data(UINT flags) const;

    Form& form_;
    std::wstring hint_;
    bool visible_ = false;
    int balloons_shown_ = 0;
};

}  // namespace formkit
