/*
 * Implements the main MDI frame: its window procedure, menu, status bar, tray behaviour, command
 * routing and orderly shutdown. All of it works on the single frame_state g, filled while
 * WM_CREATE is handled and partly cleared at WM_NCDESTROY. Input first passes
 * frame_translate_message, which applies the lock and the accelerators; the resulting commands
 * reach on_command, which tries modules, MDI and the frame's table before the active child.
 * Closing runs as a query that the children may refuse, then an end-session step that stores
 * positions, then destruction.
 */
#include "mailcore/ui/frame/frame_window.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/ui/consoles/core_console_window.h"
#include "mailcore/ui/frame/console_lock_prompt.h"
#include "mailcore/ui/frame/frame_commands.h"
#include "mailcore/ui/frame/frame_resources.h"
#include "mailcore/ui/frame/status_bar.h"
#include "mailcore/ui/frame/tray_icon.h"
#include "mailcore/ui/mdi/mdi_child.h"
#include "mailcore/ui/mdi/window_positions.h"

namespace {

const char FRAME_CLASS[] = "Q32FRAME";
constexpr int WINDOW_MENU_POSITION = 3;  // "&Window", the MDI window menu
constexpr UINT MODULE_COMMAND_BASE = MODULE_MENU_FIRST_COMMAND;

struct frame_state {
    HWND frame;
    HWND client;
    HWND status_bar;
    HMENU menu;
    HACCEL accelerators;
    // The table that frame_translate_message applies; install_frame_menu sets it back to the
    // frame's own.
    HACCEL current_accelerators;
    bool in_tray;
    // One past the last module command. While it equals the base, the range is empty and no id
    // counts as a module's.
    UINT module_command_limit = MODULE_COMMAND_BASE;
    // Set once a real exit is under way. It overrides hard_quit in on_close and makes a service
    // take part in the end-session steps.
    bool quitting;
    HWND last_child;
    HWND last_focus;
    time_t started;
    unsigned ticks;
    DWORD last_activity;
};

frame_state g;

bool is_service() { return core_state().service_mode != SERVICE_MODE_NONE; }
bool offline() { return core_state().offline; }

// The menu holds one of the two items, and this turns it into the one that fits the present state
// by changing id and text together. After going offline the menu still has CMD_GO_OFFLINE (320);
// it is found and becomes CMD_GO_ONLINE (321).
void set_offline_item(HMENU menu) {
    char text[64];
    UINT id = offline() ? CMD_GO_ONLINE : CMD_GO_OFFLINE;
    LoadStringA(GetModuleHandleA(nullptr), offline() ? IDS_LEAVE_OFFLINE : IDS_ENTER_OFFLINE, text, sizeof text);
    // GetMenuState gives -1 for an id that the menu does not have, which shows which of the two is
    // there now.
    UINT current = GetMenuState(menu, CMD_GO_OFFLINE, MF_BYCOMMAND) != static_cast<UINT>(-1) ? CMD_GO_OFFLINE
                                                                                              : CMD_GO_ONLINE;
    ModifyMenuA(menu, current, MF_BYCOMMAND | MF_STRING, id, text);
}

void insert_offline_menu_item(HMENU menu) {
    char text[64];
    LoadStringA(GetModuleHandleA(nullptr), offline() ? IDS_LEAVE_OFFLINE : IDS_ENTER_OFFLINE, text, sizeof text);
    InsertMenuA(menu, CMD_PRINT, MF_BYCOMMAND | MF_STRING, offline() ? CMD_GO_ONLINE : CMD_GO_OFFLINE, text);
    // Both inserts go directly before Print, so this separator lands between the offline item and
    // Print.
    InsertMenuA(menu, CMD_PRINT, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
}

void set_frame_menu(HMENU menu) {
    HMENU window_menu = GetSubMenu(menu, WINDOW_MENU_POSITION);
    HMENU previous = reinterpret_cast<HMENU>(
        SendMessageA(g.client, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu), reinterpret_cast<LPARAM>(window_menu)));
    (void)previous;
    // After WM_MDISETMENU the window list has to be rebuilt and the menu bar redrawn, or the old
    // state stays on screen.
    SendMessageA(g.client, WM_MDIREFRESHMENU, 0, 0);
    DrawMenuBar(g.frame);
}

void layout(int width, int height) {
    int bar = layout_status_bar(g.status_bar, width, height);
    // The client takes what the status bar leaves over. It can still be null here, because
    // place_frame resizes the frame before on_create has made the client.
    if (g.client) MoveWindow(g.client, 0, 0, width, height - bar, TRUE);
}

// The stored frame place, fitted to the desktop.
void place_frame(HWND frame) {
    window_place place;
    if (!get_window_position("Frame", &place) || place.height == 0) return;
    RECT desktop;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    // An oversized frame is shrunk to 10 less than the work area's edge and moved to 5. With a
    // right edge of 1920, a stored width of 2000 becomes 1910 at x 5. Width and height are treated
    // separately.
    if (place.width > desktop.right) {
        place.width = desktop.right - 10;
        place.x = 5;
    }
    if (place.height > desktop.bottom) {
        place.height = desktop.bottom - 10;
        place.y = 5;
    }
    MoveWindow(frame, place.x, place.y, place.width, place.height, TRUE);
}

int on_create(HWND frame) {
    g.frame = frame;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!g.menu) {
        g.menu = LoadMenuA(instance, "Q32FRAME");
        // Returning -1 from WM_CREATE makes CreateWindowExA destroy the window and return null.
        if (!g.menu) return -1;
        insert_offline_menu_item(g.menu);
        gray_unavailable_commands(g.menu);
        g.accelerators = LoadAcceleratorsA(instance, "Q32FRAME");
    }
    // The status bar has to exist before place_frame, whose MoveWindow sends WM_SIZE and so lays
    // the bar out at once.
    g.status_bar = create_status_bar(frame);
    place_frame(frame);
    CLIENTCREATESTRUCT client{};
    client.hWindowMenu = GetSubMenu(g.menu, WINDOW_MENU_POSITION);
    // Windows numbers the children upward from this id. on_command relies on it when it hands ids
    // from 503 up to DefFrameProcA.
    client.idFirstChild = CMD_FIRST_MDI_CHILD;
    g.client = CreateWindowExA(0, "MDICLIENT", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL |
                                   MDIS_ALLCHILDSTYLES,
                               0, 0, 0, 0, frame, nullptr, instance, &client);
    if (!g.client) return -1;
    SetMenu(frame, g.menu);
    set_frame_menu(g.menu);
    g.current_accelerators = g.accelerators;
    SetTimer(frame, FRAME_TIMER_CLOCK, 1000, nullptr);
    // Draws the clock now instead of leaving it until the first timer tick a second later.
    tick_status_clock(g.status_bar, offline());
    return 0;
}

void on_size(HWND frame, WPARAM type, int width, int height) {
    if (type == SIZE_MINIMIZED) {
        const core_config& config = current_core_config();
        char tip[64];
        tray_tip_text(tip, config.host_in_title ? config.myname : nullptr, g.started);
        // The frame is hidden only if the tray icon could be added; otherwise it stays an ordinary
        // minimised window that the user can still reach. The return skips the layout, as a
        // minimised window has no useful client size.
        if (add_tray_icon(frame, tip)) {
            ShowWindow(frame, SW_HIDE);
            g.in_tray = true;
        }
        return;
    }
    if (g.in_tray) {
        remove_tray_icon(frame);
        ShowWindow(frame, SW_SHOW);
        g.in_tray = false;
    }
    layout(width, height);
}

// Asks each MDI child (icon titles excepted) in window order; on a refusal
// the ones asked before it hear that the session goes on.
bool children_agree_to_end(WPARAM wparam) {
    HWND asked[256];
    int count = 0;
    for (HWND child = GetWindow(g.client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindow(child, GW_OWNER)) continue;  // an icon title
        if (!SendMessageA(child, WM_QUERYENDSESSION, wparam, 0)) {
            // WM_ENDSESSION with FALSE tells a child that agreed earlier that the session is not
            // ending after all.
            for (int i = 0; i < count; ++i) SendMessageA(asked[i], WM_ENDSESSION, FALSE, 0);
            return false;
        }
        if (count < 256) asked[count++] = child;
    }
    return true;
}

LRESULT on_query_end_session(WPARAM wparam) {
    // A Windows logoff does not stop the service.
    if (is_service() && !g.quitting) return TRUE;
    // The lock is asked before the children, so a wrong or cancelled password ends the matter
    // without disturbing them. on_close sends the same query, so closing the frame passes this
    // check too.
    if (console_locked() && !ask_to_unlock_console(g.frame)) return FALSE;
    return children_agree_to_end(wparam) ? TRUE : FALSE;
}

void on_end_session(WPARAM wparam) {
    if (is_service() && !g.quitting) return;
    // A minimised window's rectangle is not its normal place, so it is restored before measuring.
    // If it is still iconic below, the stored place is left as it was.
    if (IsIconic(g.frame)) ShowWindow(g.frame, SW_RESTORE);
    for (HWND child = GetWindow(g.client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!GetWindow(child, GW_OWNER)) SendMessageA(child, WM_ENDSESSION, wparam, 0);
    }
    if (!IsIconic(g.frame)) {
        RECT rect;
        GetWindowRect(g.frame, &rect);
        // The stored form is position and size: edges 100,50,900,650 become 100,50,800,600.
        // place_frame reads the same "Frame" entry on the next start.
        set_window_position("Frame", {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
        set_frame_maximised(IsZoomed(g.frame) != 0);
    }
    if (g.status_bar) DestroyWindow(g.status_bar);
    g.status_bar = nullptr;
}

void on_close(HWND frame) {
    if (!g.quitting && current_core_config().hard_quit) {
        ShowWindow(frame, SW_MINIMIZE);
        return;
    }
    // Set before the query, since a service would otherwise answer TRUE without asking the lock or
    // the children. A refusal clears it, so later closes follow hard_quit again.
    g.quitting = true;
    if (!SendMessageA(frame, WM_QUERYENDSESSION, 1, 0)) {
        g.quitting = false;
        return;
    }
    // SendMessageA returns only after positions are stored and the children told, while all the
    // windows still exist.
    SendMessageA(frame, WM_ENDSESSION, 0, 0);
    DestroyWindow(frame);
}

// The order of the tests matters. The lock comes first and lets only the statistics and system
// messages through; then come module ids, MDI ids, the frame's table and last the active child.
void on_command(HWND frame, WPARAM wparam, LPARAM lparam) {
    UINT id = LOWORD(wparam);
    if (console_locked() && id != CMD_STATISTICS && id != CMD_SYSTEM_MESSAGES) {
        if (!ask_to_unlock_console(frame)) return;
    }
    if (id == CMD_UNLOCK_PROMPT) return;  // the lock's own prompt, answered above
    // With two module items the limit is base + 2, so base and base + 1 match. This must precede
    // the next test, which takes every id from 503 up.
    if (id >= MODULE_COMMAND_BASE && id < g.module_command_limit) {
        configure_module(id);
        return;
    }
    // DefFrameProcA acts on the window-menu choices and on the system commands of a maximised
    // child, so these must reach it.
    if (id >= CMD_FIRST_MDI_CHILD) {
        DefFrameProcA(frame, g.client, WM_COMMAND, wparam, lparam);
        return;
    }
    if (run_frame_command(frame, id)) return;
    if (HWND child = active_mdi_child()) SendMessageA(child, WM_COMMAND, wparam, lparam);
}

// Cases that return have dealt with the message; those that break go on to DefFrameProcA, which
// needs the client's handle for its MDI work.
LRESULT CALLBACK frame_window_proc(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        return on_create(frame);
    case WM_TIMER:
        if (wparam == FRAME_TIMER_CLOCK) {
            tick_status_clock(g.status_bar, offline());
            // The queue's counts in the core console every other second.
            if (++g.ticks % 2 == 0) show_core_queue_counts();
        }
        return 0;
    case WM_SIZE:
        on_size(frame, wparam, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case FRAME_TRAY_NOTIFY:
        if (lparam == WM_LBUTTONDBLCLK) {
            // Restoring brings a WM_SIZE, and on_size then removes the tray icon and shows the
            // hidden frame.
            if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
            SetForegroundWindow(frame);
            BringWindowToTop(frame);
        }
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
            // Remembers where the user was, to be put back on the next activation. Both windows
            // may be gone by then, hence the IsWindow tests, and the focus is set last because
            // activating the child moves it.
            g.last_child = active_mdi_child();
            g.last_focus = GetFocus();
        } else {
            if (g.last_child && IsWindow(g.last_child))
                SendMessageA(g.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(g.last_child), 0);
            if (g.last_focus && IsWindow(g.last_focus)) SetFocus(g.last_focus);
        }
        return 0;
    case WM_INITMENU:
        g.last_focus = GetFocus();
        // Menu state is brought up to date here, just before the menu is shown, so changes in the
        // directory module or the offline flag need not touch the menu themselves.
        EnableMenuItem(g.menu, CMD_NETWORK_SUPPORT,
                       MF_BYCOMMAND | (directory_module_configure(1) ? MF_ENABLED : MF_GRAYED));
        set_frame_menu(g.menu);
        set_offline_item(g.menu);
        return 0;
    case WM_MENUSELECT:
        return 0;
    case WM_SYSCOMMAND:
        SetFocus(frame);
        break;
    case FRAME_STARTED: {
        int items = add_module_menu_items(g.menu);
        // Opens the module range in on_command; before this message no module command is
        // recognised.
        g.module_command_limit = MODULE_COMMAND_BASE + static_cast<UINT>(items);
        if (!directory_standalone()) EnableMenuItem(g.menu, CMD_LOCAL_USERS, MF_BYCOMMAND | MF_GRAYED);
        int flags = current_core_config().statflags;
        // Posted, not sent, so the windows open after this handler is done. They pass through
        // on_command, where these two commands work even with the console locked. A statflags
        // value of 0x14 opens both.
        if (flags & 0x04) PostMessageA(frame, WM_COMMAND, CMD_STATISTICS, 0);
        if (flags & 0x10) PostMessageA(frame, WM_COMMAND, CMD_SYSTEM_MESSAGES, 0);
        DrawMenuBar(frame);
        return 0;
    }
    case FRAME_CONSOLE_PASSWORD:
        // lock_console copies the record, so the pointer has to be valid only while this message
        // is handled. An existing lock keeps its own password.
        if (!console_locked() && lparam) lock_console(*reinterpret_cast<const console_password_hash*>(lparam));
        return 0;
    case FRAME_CHILD_DESTROYED:
        // The frame's own menu and accelerators come back only when no child is left active.
        if (!active_mdi_child()) {
            install_frame_menu();
            InvalidateRect(frame, nullptr, TRUE);
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A maximised child has its system icon in the frame's menu bar. A double click there is
        // turned into closing the child, and a hit elsewhere on the bar goes to the default
        // handling.
        if (wparam == HTMENU) {
            BOOL maximised = FALSE;
            HWND child = reinterpret_cast<HWND>(SendMessageA(g.client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised)));
            if (child && maximised) {
                RECT window;
                GetWindowRect(frame, &window);
                int frame_width = GetSystemMetrics(SM_CXSIZEFRAME);
                RECT icon;
                icon.left = window.left + frame_width;
                icon.top = window.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME);
                icon.right = icon.left + GetSystemMetrics(SM_CXSIZE) / 2;
                icon.bottom = icon.top + GetSystemMetrics(SM_CYSIZE);
                // The coordinates are signed screen positions: on a monitor left of the main one,
                // a low word of 65526 means -10. Without the casts such a point would miss the
                // rectangle.
                POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
                if (PtInRect(&icon, point)) {
                    SendMessageA(child, WM_SYSCOMMAND, SC_CLOSE, 0);
                    return 0;
                }
            }
        }
        break;
    case WM_COMMAND:
        on_command(frame, wparam, lparam);
        return 0;
    case WM_CLOSE:
        on_close(frame);
        return 0;
    case FRAME_SCHEDULED_EXIT:
        // A scheduled exit skips the query, so neither the lock nor a child can hold it up. The
        // flag must come first, or on_end_session would return at once when running as a service.
        g.quitting = true;
        set_scheduled_shutdown_flag();
        set_core_exit_flag();
        SendMessageA(frame, WM_ENDSESSION, 0, 0);
        DestroyWindow(frame);
        return 0;
    case WM_QUERYENDSESSION:
        return on_query_end_session(wparam);
    case WM_ENDSESSION:
        on_end_session(wparam);
        return 0;
    case WM_DESTROY:
        KillTimer(frame, FRAME_TIMER_CLOCK);
        if (g.in_tray) remove_tray_icon(frame);
        destroy_tray_image();
        // Cleared only if it still names this frame, so another window's handle is left alone.
        if (core_state().main_window == frame) core_state().main_window = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // The last message a window gets. Clearing the handles makes the accessors give null and
        // frame_translate_message leave messages alone.
        g.frame = nullptr;
        g.client = nullptr;
        break;
    default:
        break;
    }
    return DefFrameProcA(frame, g.client, message, wparam, lparam);
}

}  // namespace

ATOM register_frame_class(HINSTANCE instance) {
    WNDCLASSA window_class{};
    window_class.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = frame_window_proc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, "AAPPLICATION");
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = FRAME_CLASS;
    // The start time is taken at class registration, before a frame exists; the tray tip and
    // frame_start_time use it.
    g.started = std::time(nullptr);
    return RegisterClassA(&window_class);
}

void unregister_frame_class(HINSTANCE instance) {
    WNDCLASSA window_class{};
    if (GetClassInfoA(instance, FRAME_CLASS, &window_class) && window_class.hIcon) DestroyIcon(window_class.hIcon);
    UnregisterClassA(FRAME_CLASS, instance);
}

HWND create_frame_window(HINSTANCE instance, bool maximised, bool minimised, int show_command) {
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    int show = minimised ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    if (maximised) {
        style |= WS_MAXIMIZE;
        // Minimised wins over maximised for the first showing, though the maximised style is still
        // set.
        if (!minimised) show = SW_SHOWMAXIMIZED;
    }
    (void)show_command;
    HWND frame = CreateWindowExA(0, FRAME_CLASS, "Tolvane/32", style, CW_USEDEFAULT, 5, CW_USEDEFAULT, CW_USEDEFAULT,
                                 nullptr, nullptr, instance, nullptr);
    if (!frame) return nullptr;
    ShowWindow(frame, show);
    UpdateWindow(frame);
    // Without its console the core keeps printing to standard output.
    open_core_console();
    return frame;
}

HWND frame_window() { return g.frame; }
HWND frame_mdi_client() { return g.client; }

HWND active_mdi_child() {
    return g.client ? reinterpret_cast<HWND>(SendMessageA(g.client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

void install_frame_menu() {
    if (!g.frame || !g.menu) return;
    set_frame_menu(g.menu);
    g.current_accelerators = g.accelerators;
}

// True means the message was used up here. MDI keys come first, then the frame's accelerators,
// then the active dialog's keys, so an accelerator beats a dialog key with the same combination.
bool frame_translate_message(MSG* message) {
    UINT kind = message->message;
    bool click = kind == WM_LBUTTONDOWN || kind == WM_RBUTTONDOWN;
    if (kind == WM_KEYDOWN || click) g.last_activity = GetTickCount();
    if (!g.frame) return false;
    if (click && console_locked()) {
        // While locked, the click is swallowed and a prompt is posted in its place; on_command
        // asks for the password and then has nothing more to do for this id. The click is not
        // replayed after unlocking.
        PostMessageA(g.frame, WM_COMMAND, CMD_UNLOCK_PROMPT, 0);
        return true;
    }
    if (g.client && TranslateMDISysAccel(g.client, message)) return true;
    if (g.current_accelerators && TranslateAcceleratorA(g.frame, g.current_accelerators, message)) return true;
    HWND dialog = active_mdi_dialog();
    if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, message)) return true;
    return false;
}

time_t frame_start_time() { return g.started; }

void set_frame_quitting() { g.quitting = true; }
