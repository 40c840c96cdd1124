/*
 * Hosts one dialog in each MDI child and keeps the two in step. The window procedure finds a
 * child's record through a pointer in the window's extra bytes; the record exists from the first
 * MDICHILD_ATTACH_DIALOG until WM_NCDESTROY. The usual order is therefore to create the child,
 * attach the dialog, then set the user value and place the window. Activation messages maintain
 * two file-wide handles, one for keyboard routing and one for deciding whether a click is
 * swallowed.
 */
#include "mailcore/ui/mdi/mdi_child.h"

#include <cstring>

#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/ui/frame/frame_window.h"
#include "mailcore/ui/mdi/window_positions.h"

namespace {

const char CHILD_CLASS[] = "Q32MDICHILD";

// Owned by the child window, which frees it in WM_NCDESTROY. Before a dialog is attached there is
// none, so message handlers test for null.
struct mdichild_state {
    HWND dialog;
    int state;  // 0 normal, 1 maximised, 2 minimised
    // Kept here and not on the stack, because MDICHILD_SIZED is posted with its address and read
    // after WM_SIZE has returned. It describes the latest resize.
    mdichild_size_change change;
    LPARAM user_value;
};

int g_cascade = 0;
// The child the mouse was last reported over, or the one set on activation; compared in
// WM_MOUSEACTIVATE.
HWND g_cursor_window = nullptr;
HWND g_active_dialog = nullptr;

mdichild_state* state_of(HWND child) { return reinterpret_cast<mdichild_state*>(GetWindowLongPtrA(child, 0)); }

int state_from(HWND child) { return IsZoomed(child) ? 1 : IsIconic(child) ? 2 : 0; }

mdichild_state* ensure_state(HWND child) {
    mdichild_state* state = state_of(child);
    if (!state) {
        state = new mdichild_state{};
        SetWindowLongPtrA(child, 0, reinterpret_cast<LONG_PTR>(state));
    }
    return state;
}

LRESULT CALLBACK screen_proc(HWND child, UINT message, WPARAM wparam, LPARAM lparam) {
    mdichild_state* state = state_of(child);
    switch (message) {
    case WM_CREATE: {
        SetWindowLongPtrA(child, 0, 0);
        int caption = GetSystemMetrics(SM_CYCAPTION);
        // Cascades new children: x repeats after five windows, while y grows by 10 within each ten
        // and starts 10 lower for the next ten. With a caption height of 20, counter 12 gives x =
        // 20 * 2 + 5 = 45 and y = 10 + 20 + 5 = 35. The counter runs from 0 to 100 and then starts
        // over.
        int x = caption * (g_cascade % 5) + 5;
        int y = 10 * (g_cascade / 10) + 10 * (g_cascade % 10) + 5;
        if (++g_cascade > 100) g_cascade = 0;
        SetWindowPos(child, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case WM_DESTROY:
        // The window still has its rectangle at this point. For a child that belongs to no
        // protocol module this stores nothing.
        save_module_window_place(child);
        if (child == g_cursor_window) g_cursor_window = nullptr;
        if (state && state->dialog == g_active_dialog) g_active_dialog = nullptr;
        // Posted, so the frame normally handles it after the window is gone and can use the handle
        // only for comparison.
        PostMessageA(frame_window(), FRAME_CHILD_DESTROYED, reinterpret_cast<WPARAM>(child), 0);
        break;
    case WM_NCDESTROY:
        // Freed here and not in WM_DESTROY, since messages can still arrive between the two. The
        // slot is then cleared so that later ones find no record.
        delete state;
        SetWindowLongPtrA(child, 0, 0);
        break;
    case WM_SIZE:
        if (state && state->dialog) {
            // The old size must be read before the dialog is resized and the new one after it. A
            // dialog going from 300 to 340 pixels wide reports a width_change of 40.
            GetClientRect(state->dialog, &state->change.old_client);
            RECT client;
            GetClientRect(child, &client);
            SetWindowPos(state->dialog, nullptr, 0, 0, client.right, client.bottom,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetClientRect(state->dialog, &state->change.new_client);
            state->change.width_change = state->change.new_client.right - state->change.old_client.right;
            state->change.height_change = state->change.new_client.bottom - state->change.old_client.bottom;
            state->change.size_type = static_cast<int>(wparam);
            // Copied before the state is updated below, so the dialog can tell a restore from a
            // plain resize.
            state->change.previous_state = state->state;
            PostMessageA(state->dialog, MDICHILD_SIZED, 0, reinterpret_cast<LPARAM>(&state->change));
            state->state = state_from(child);
        }
        break;
    case WM_MOVE:
        if (state && state->dialog) PostMessageA(state->dialog, MDICHILD_MOVED, 0, 0);
        break;
    case WM_GETMINMAXINFO:
        // Sent, not posted, because the dialog has to fill in the structure behind lparam before
        // this returns.
        if (state && state->dialog) return SendMessageA(state->dialog, message, wparam, lparam);
        break;
    case WM_COMMAND:
    case MDICHILD_SAVE_POSITION:
        return state && state->dialog ? SendMessageA(state->dialog, message, wparam, lparam) : 0;
    case WM_SETCURSOR:
        g_cursor_window = child;
        break;
    case WM_MOUSEACTIVATE:
        // The first click into another child only activates it.
        if (LOWORD(lparam) == HTCLIENT && child != g_cursor_window) return MA_ACTIVATEANDEAT;
        break;
    case WM_MDIACTIVATE:
        // Both children involved get this message: lparam names the one activated, wparam the one
        // deactivated. The second branch is the child losing activation.
        if (reinterpret_cast<HWND>(lparam) == child) {
            HWND deactivated = reinterpret_cast<HWND>(wparam);
            // Naming the child just left makes a client-area click here be swallowed until
            // WM_SETCURSOR reports the mouse over this child. When no child was active before, the
            // first click goes through.
            g_cursor_window = deactivated ? deactivated : child;
            g_active_dialog = state ? state->dialog : nullptr;
            install_frame_menu();
        } else {
            g_active_dialog = nullptr;
            g_cursor_window = nullptr;
        }
        break;
    case MDICHILD_ATTACH_DIALOG: {
        // Attaching again replaces the dialog but keeps the record and its user value.
        mdichild_state* own = ensure_state(child);
        own->dialog = reinterpret_cast<HWND>(lparam);
        if (wparam && own->dialog) {
            RECT client;
            GetClientRect(own->dialog, &client);
            SetWindowPos(child, nullptr, 0, 0, client.right, client.bottom,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        own->state = state_from(child);
        // A child activated before its dialog was attached left g_active_dialog null, so it is
        // caught up here.
        if (active_mdi_child() == child) g_active_dialog = own->dialog;
        return 1;
    }
    case MDICHILD_GET_DATA:
        return state ? state->user_value : 0;
    case MDICHILD_SET_DATA: {
        // There is nowhere to keep a value before a dialog is attached: it is dropped and 0
        // returned.
        if (!state) return 0;
        LPARAM previous = state->user_value;
        state->user_value = lparam;
        return previous;
    }
    default:
        break;
    }
    // Cases that break come here deliberately. DefMDIChildProcA needs messages such as WM_SIZE,
    // WM_MOVE and WM_MDIACTIVATE for its own handling of maximised and active children.
    return DefMDIChildProcA(child, message, wparam, lparam);
}

}  // namespace

ATOM register_mdi_child_class(HINSTANCE instance) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = screen_proc;
    // Room for the record pointer at offset 0, which state_of reads.
    window_class.cbWndExtra = sizeof(LONG_PTR);
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = CHILD_CLASS;
    return RegisterClassA(&window_class);
}

HWND mdi_create_window(const char* class_name, const char* title, DWORD style, int x, int y, int width,
                       int height, HWND mdi_client, HINSTANCE instance, LPARAM creation_value) {
    if (!mdi_client) return nullptr;
    MDICREATESTRUCTA create{};
    create.szClass = class_name;
    create.szTitle = title;
    create.hOwner = instance;
    create.x = x;
    create.y = y;
    create.cx = width;
    create.cy = height;
    create.style = style ? style : WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                                       WS_MAXIMIZEBOX;
    create.lParam = creation_value;
    HWND child = reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
    // Sent, so the child has handled it before the caller gets the handle.
    if (child) SendMessageA(child, MDICHILD_CREATED, 0, 0);
    return child;
}

HWND create_mdi_child(const char* title) {
    // The style is given in full because 0 would select the default, which includes WS_VISIBLE.
    return mdi_create_window(CHILD_CLASS, title,
                             WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, frame_mdi_client(),
                             GetModuleHandleA(nullptr), 0);
}

void place_mdi_child(HWND child, HWND dialog, const char* position_name) {
    window_place place;
    if (position_name && position_name[0] && get_window_position(position_name, &place) && place.width &&
        place.height) {
        MoveWindow(child, place.x, place.y, place.width, place.height, TRUE);
        return;
    }
    RECT client;
    GetClientRect(dialog, &client);
    int frame = GetSystemMetrics(SM_CXSIZEFRAME);
    // Adds the borders around the dialog's client area: 400 by 300 with frames of 4 and a caption
    // of 23 makes 408 by 331.
    int width = client.right + 2 * frame;
    int height = client.bottom + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME) * 2;
    SetWindowPos(child, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND active_mdi_dialog() { return g_active_dialog; }

int save_module_window_place(HWND window) {
    for (int i = 0; i < protocol_module_count(); ++i) {
        const module_record* record = protocol_module_at(i);
        if (!record || record->window != window) continue;
        // One byte longer than the field, which is copied whole and terminated here, so a path
        // filling the entire field still ends properly.
        char path[sizeof record->dll_path + 1];
        std::memcpy(path, record->dll_path, sizeof record->dll_path);
        path[sizeof record->dll_path] = '\0';
        // The entry is named by the full path; get_window_position later finds it by the bare file
        // name and renames it.
        set_window_position(path, child_window_place(window));
        return 1;
    }
    return 0;
}
