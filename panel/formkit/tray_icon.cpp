/*
 * Keeps one shell notification icon in step with the object's state and turns its mouse events
 * into handlers or a menu. Each shell call starts from data, which fills in the window and id that
 * identify the icon; the flags tell the shell which other fields to read. Events come back as
 * kNotifyMessage and end in notify.
 */
#include "panel/formkit/tray_icon.h"

#include <shellapi.h>

#include "panel/formkit/application.h"
#include "panel/formkit/form.h"
#include "panel/formkit/popup_menu.h"

namespace formkit {

namespace {

void copy_text(wchar_t* target, size_t size, const std::wstring& text) {
    // lstrcpynW counts the terminating NUL in size and cuts longer text: a size of 64 keeps at
    // most 63 characters.
    lstrcpynW(target, text.c_str(), static_cast<int>(size));
}

}  // namespace

TrayIcon::TrayIcon(Form& form) : form_(form) { form_.set_tray_icon(this); }

TrayIcon::~TrayIcon() {
    set_visible(false);
    form_.set_tray_icon(nullptr);
}

NOTIFYICONDATAW TrayIcon::data(UINT flags) const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = form_.handle();
    nid.uID = 1;
    nid.uFlags = flags;
    nid.uCallbackMessage = kNotifyMessage;
    nid.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(form_.app().handle(), GCLP_HICON));
    copy_text(nid.szTip, sizeof nid.szTip / sizeof(wchar_t), hint_);
    return nid;
}

void TrayIcon::set_visible(bool visible) {
    // Adding or deleting happens only on a real change, so the destructor can hide an icon that
    // was not shown.
    if (visible == visible_) return;
    NOTIFYICONDATAW nid = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    Shell_NotifyIconW(visible ? NIM_ADD : NIM_DELETE, &nid);
    visible_ = visible;
}

void TrayIcon::set_hint(const std::wstring& hint) {
    hint_ = hint;
    // While hidden, the hint is only stored; set_visible passes it on when the icon is added.
    if (!visible_) return;
    NOTIFYICONDATAW nid = data(NIF_TIP);
    Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void TrayIcon::show_balloon() {
    NOTIFYICONDATAW nid = data(NIF_INFO);
    copy_text(nid.szInfoTitle, sizeof nid.szInfoTitle / sizeof(wchar_t), BalloonTitle);
    copy_text(nid.szInfo, sizeof nid.szInfo / sizeof(wchar_t), BalloonHint);
    nid.dwInfoFlags = BalloonFlags;
    Shell_NotifyIconW(NIM_MODIFY, &nid);
    ++balloons_shown_;
}

void TrayIcon::notify(LPARAM event) {
    // A double click also delivers button-up messages, so OnClick runs as well as OnDblClick.
    switch (LOWORD(event)) {
        case WM_LBUTTONUP:
            if (OnClick) form_.app().run_handler(OnClick);
            break;
        case WM_LBUTTONDBLCLK:
            if (OnDblClick) form_.app().run_handler(OnDblClick);
            break;
        case WM_RBUTTONUP:
            if (Menu) {
                POINT at;
                GetCursorPos(&at);
                Menu->popup(at.x, at.y);
            }
            break;
    }
}

}  // namespace formkit
