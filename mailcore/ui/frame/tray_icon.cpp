/*
 * Adds and removes the tray icon and composes its tip. The image is loaded on first use, shared by
 * later additions and released by destroy_tray_image.
 */
#include "mailcore/ui/frame/tray_icon.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "mailcore/ui/frame/frame_window.h"

namespace {

constexpr UINT TRAY_ICON_ID = 8008;
HICON g_image = nullptr;
// Remembers a failed load as well, so the resource is not looked for again on each addition.
bool g_image_tried = false;

HICON tray_image() {
    if (!g_image_tried) {
        g_image_tried = true;
        g_image = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "TRAY", IMAGE_ICON, 16, 16, 0));
    }
    return g_image;
}

}  // namespace

void tray_tip_text(char* out, const char* host_or_null, time_t since) {
    struct tm local {};
    localtime_s(&local, &since);
    char when[40];
    std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &local);
    char text[256];
    if (host_or_null && host_or_null[0]) {
        std::snprintf(text, sizeof text, "Tolvane/32 (%s) up since %s", host_or_null, when);
    } else {
        std::snprintf(text, sizeof text, "Tolvane/32 up since %s", when);
    }
    // The tip field of the structure version used below holds 64 bytes with the terminator.
    std::snprintf(out, 64, "%.63s", text);
}

bool add_tray_icon(HWND frame, const char* tip) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = frame;
    data.uID = TRAY_ICON_ID;
    data.uFlags = NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = FRAME_TRAY_NOTIFY;
    // Without an image the entry is still added, with its tip and callback.
    if (HICON image = tray_image()) {
        data.uFlags |= NIF_ICON;
        data.hIcon = image;
    }
    std::snprintf(data.szTip, 64, "%s", tip);
    return Shell_NotifyIconA(NIM_ADD, &data) != 0;
}

void remove_tray_icon(HWND frame) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = frame;
    // The shell finds the icon by window and id, so both must equal those given when it was added.
    data.uID = TRAY_ICON_ID;
    Shell_NotifyIconA(NIM_DELETE, &data);
}

void destroy_tray_image() {
    if (g_image) DestroyIcon(g_image);
    g_image = nullptr;
    // Lets the next tray_image call load the image again instead of returning null.
    g_image_tried = false;
}
