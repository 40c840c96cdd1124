/*
 * Reads text out of edit controls, rebuilds an edit control with other style bits, and computes
 * window rectangles relative to a parent. Text blocks made here come from the tracked allocator
 * under one id and must go back through tracked_free. recreate_edit_control uses
 * get_window_rect_in_parent to find the place for the new control.
 */
#include "mailcore/ui/framework/edit_controls.h"

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"

namespace {
constexpr alloc_id kEditTextAllocId = 12702;
constexpr int kSlotTextMax = 255;

// Removes every CR in place; the new length.
int drop_carriage_returns(char* text) {
    // Works in place because the write position never passes the read position.
    char* out = text;
    for (const char* in = text; *in; ++in) {
        if (*in != '\r') *out++ = *in;
    }
    *out = 0;
    return static_cast<int>(out - text);
}
}  // namespace

char* get_edit_text(HWND window, int control_id, char* buffer, int size, int reformat) {
    HWND control = control_id ? GetDlgItem(window, control_id) : window;
    if (!control) return nullptr;
    const bool multi_line = GetWindowLongPtrA(control, GWL_STYLE) & ES_MULTILINE;
    char* text = buffer;
    int room = size;
    if (!buffer) {
        // Makes the control put CR CR LF at its soft breaks. It must precede the length query,
        // since it lengthens the text, and is switched off again on both ways out.
        if (reformat) SendMessageA(control, EM_FMTLINES, TRUE, 0);
        const int length = GetWindowTextLengthA(control);
        text = static_cast<char*>(tracked_malloc(length + 4, kEditTextAllocId));
        if (!text) {
            if (reformat) SendMessageA(control, EM_FMTLINES, FALSE, 0);
            return nullptr;
        }
        room = length + 1;
        text[0] = 0;
        GetWindowTextA(control, text, room);
        if (reformat) SendMessageA(control, EM_FMTLINES, FALSE, 0);
        // The spare bytes beyond the text and its terminator leave space for the closing LF added
        // below.
        room = length + 4;
    } else {
        if (size < 1) return nullptr;
        buffer[0] = 0;
        GetWindowTextA(control, buffer, size);
    }
    if (reformat) {
        const int length = drop_carriage_returns(text);
        // LF and terminator need two bytes after the text. With "abc" a room of 5 takes them,
        // while a room of 4 leaves the text as it is.
        if (length > 0 && multi_line && text[length - 1] != '\n' && length + 1 < room) {
            text[length] = '\n';
            text[length + 1] = 0;
        }
    }
    return text;
}

void set_string_from_item(HWND dialog, int control_id, char** slot) {
    // The slot must own its block, as a pointer to a literal or to another owner's text would be
    // freed here.
    tracked_free(*slot);
    *slot = nullptr;
    char text[kSlotTextMax + 1] = {};
    GetDlgItemTextA(dialog, control_id, text, sizeof text);
    if (text[0]) *slot = tracked_strdup(text, kEditTextAllocId);
}

// Copies the old control's state into a new window and leaves the old one in existence, so the
// caller decides what becomes of it. A failure after creation destroys the new window again.
HWND recreate_edit_control(HWND edit, DWORD extra_style) {
    HWND parent = GetParent(edit);
    RECT place;
    get_window_rect_in_parent(edit, &place, 0);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(edit, GWL_STYLE)) | extra_style | WS_VISIBLE |
                        WS_BORDER | WS_TABSTOP;
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrA(edit, GWL_EXSTYLE));
    // The offset keeps the two ids apart while both controls exist under one parent: 300 becomes
    // 5300.
    const int id = GetDlgCtrlID(edit) + 5000;
    // WS_BORDER replaces the sunken client edge, so that extended style is taken out.
    HWND fresh = CreateWindowExA(ex_style & ~WS_EX_CLIENTEDGE, "EDIT", nullptr, style, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(edit, GWLP_HINSTANCE)), nullptr);
    if (!fresh) return nullptr;
    const int length = GetWindowTextLengthA(edit);
    char* text = static_cast<char*>(tracked_malloc(length + 1, kEditTextAllocId));
    if (!text) {
        DestroyWindow(fresh);
        return nullptr;
    }
    GetWindowTextA(edit, text, length + 1);
    SetWindowTextA(fresh, text);
    tracked_free(text);
    SendMessageA(fresh, WM_SETFONT, SendMessageA(edit, WM_GETFONT, 0, 0), FALSE);
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Comes after the text is set, because setting the text resets the selection.
    SendMessageA(fresh, EM_SETSEL, start, end);
    return fresh;
}

void get_child_rect(HWND window, RECT* out) {
    RECT own, parent{};
    GetWindowRect(window, &own);
    // Without a parent the zeroed rectangle is subtracted, which leaves screen coordinates.
    if (HWND p = GetParent(window)) GetWindowRect(p, &parent);
    *out = RECT{own.left - parent.left, own.top - parent.top, own.right - parent.left, own.bottom - parent.top};
}

void get_window_rect_in_parent(HWND window, RECT* out, int flags) {
    if (flags & RECT_RESTORED) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // If the placement cannot be read, the current rectangle below is used.
        if (GetWindowPlacement(window, &placement)) {
            *out = placement.rcNormalPosition;
            return;
        }
    }
    GetWindowRect(window, out);
    if (HWND parent = GetParent(window)) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(out), 2);
}
