/*
 * Manages the built-in users in a modal dialog that works on its own copy of the user list.
 * show_local_users_dialog fills the copy, and manager_proc passes the buttons to add_user,
 * delete_user and change_user. Each of these deals with the mailbox directory first, then changes
 * the list, sorts and repaints it and writes it to disk, so closing the dialog has nothing left to
 * save. User records are wiped from memory before the list is released.
 */
#include "mailcore/ui/users/local_users_dialog.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/users/builtin_users.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/users/mailbox_removal.h"
#include "mailcore/ui/users/user_details_dialog.h"
#include "mailcore/ui/users/users_resources.h"

namespace {

// Lives on the stack of show_local_users_dialog for as long as the modal dialog runs; the list
// control is given a pointer to users.
struct manager_state {
    list_header users;  // builtin_user blocks, sorted by name
    char root[MAX_PATH];
    int name_width;
};

// Null until WM_INITDIALOG has stored the pointer, so handlers of messages that can come earlier
// must test it.
manager_state* state_of(HWND dialog) { return reinterpret_cast<manager_state*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// Ignores case, as do the checks for a name already taken.
int compare_users(const void* a, const void* b) {
    return lstrcmpiA(static_cast<const builtin_user*>(a)->name, static_cast<const builtin_user*>(b)->name);
}

builtin_user* user_at(list_node* node) { return static_cast<builtin_user*>(node->data); }


// With the row at 0 and a name width of 90, the mark stands at 2, the name runs from 12 to 102 and
// the full name starts at 108. Each name is clipped to its own cell, so a long one cannot run into
// the next.
void paint_user_row(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR name_width) {
    paint_list_item_background(dc, row, selected);
    if (!node) return;
    const builtin_user* user = user_at(node);
    const char* mark = (user->flags & BUILTIN_ADMINISTRATOR) ? "*" : "";
    ExtTextOutA(dc, row->left + 2, row->top, ETO_CLIPPED, row, mark, static_cast<UINT>(std::strlen(mark)), nullptr);
    RECT name = *row;
    name.left = row->left + 12;
    name.right = name.left + static_cast<int>(name_width);
    ExtTextOutA(dc, name.left, row->top, ETO_CLIPPED, &name, user->name, static_cast<UINT>(std::strlen(user->name)),
                nullptr);
    RECT full = *row;
    full.left = name.right + 6;
    ExtTextOutA(dc, full.left, row->top, ETO_CLIPPED, &full, user->full_name,
                static_cast<UINT>(std::strlen(user->full_name)), nullptr);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

// First in sorted order; with several rows selected, only this one is deleted or changed.
list_node* first_selected(manager_state* state) {
    for (list_node* node = state->users.first; node; node = node->next) {
        if (node->flags & LDN_SELECTED) return node;
    }
    return nullptr;
}

// Writes the database files and lets the road see the change.
bool store_users(manager_state* state) {
    if (!write_builtin_users(&state->users)) {
        MessageBeep(MB_ICONEXCLAMATION);
        write_system_message(44010, MSG_SIGNIFICANT, "Users: ZEPHML.USR could not be written; the change is lost.");
        return false;
    }
    // Without a cache there is nothing out of date, so no reload is needed.
    if (builtin_users_cached()) reload_builtin_users();
    return true;
}

void refresh(HWND dialog, manager_state* state) {
    // The control draws from this same list, so the sorting comes before the repaint.
    dlist_sort(&state->users, compare_users);
    if (HWND list = GetDlgItem(dialog, IDC_USERS_LIST)) SendMessageA(list, LDU_REFRESH, 0, 0);
}

bool mailbox_of(const builtin_user& user, char* out, size_t size) { return user_mailbox_directory(out, size, user.name) != 0; }

void add_user(HWND dialog, manager_state* state) {
    builtin_user user{};
    bool welcome = false;
    if (!show_user_dialog(dialog, &user, true, &welcome)) return;
    char mailbox[MAX_PATH];
    // Without a mailbox path the attributes become 0, which differs from INVALID_FILE_ATTRIBUTES,
    // so the user counts as existing and is refused. A plain file of that name blocks the user
    // too.
    DWORD attributes = mailbox_of(user, mailbox, sizeof mailbox) ? GetFileAttributesA(mailbox) : 0;
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    bool taken = false;
    for (list_node* node = state->users.first; node; node = node->next) {
        if (lstrcmpiA(user_at(node)->name, user.name) == 0) taken = true;
    }
    // Creating the directory comes last in the condition, so it happens only after the other
    // checks have passed, and a refused user leaves no directory behind.
    if (!mailbox[0] || exists || taken || !CreateDirectoryA(mailbox, nullptr)) {
        MessageBeep(MB_ICONEXCLAMATION);
        SecureZeroMemory(&user, sizeof user);
        return;
    }
    std::snprintf(user.mailbox, sizeof user.mailbox, "%s", mailbox);
    if (welcome) copy_welcome_messages(mailbox);
    dlist_append(&state->users, &user, ALLOC_USER_DIALOG_ADD);
    // The list holds its own copy of the block, so the local one can be cleared. SecureZeroMemory
    // is used because a plain memset of a variable that is not read again may be optimized away.
    SecureZeroMemory(&user, sizeof user);
    refresh(dialog, state);
    store_users(state);
}

// Deletes the first selected user after a confirmation. A mailbox that cannot be removed
// completely is only reported; the user still leaves the list.
void delete_user(HWND dialog, manager_state* state) {
    list_node* node = first_selected(state);
    if (!node) return;
    char title[128];
    char text[256];
    LoadStringA(GetModuleHandleA(nullptr), IDS_DELETE_USER_TITLE, title, sizeof title);
    LoadStringA(GetModuleHandleA(nullptr), IDS_DELETE_USER_TEXT, text, sizeof text);
    if (MessageBoxA(dialog, text, title, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    char mailbox[MAX_PATH];
    if (mailbox_of(*user_at(node), mailbox, sizeof mailbox) && !remove_user_mailbox(mailbox, state->root)) {
        write_system_message_fmt(44010, MSG_SIGNIFICANT,
                                 "Users: the mailbox of %s (%s) was not removed completely: it is not inside %s or "
                                 "holds folders.",
                                 user_at(node)->name, mailbox, state->root);
    }
    // Has to follow the message above, which reads the name, and precede dlist_remove, after which
    // the node must not be used.
    SecureZeroMemory(node->data, sizeof(builtin_user));
    dlist_remove(&state->users, node);
    refresh(dialog, state);
    store_users(state);
}

// Edits a copy, so a cancelled dialog or a failed rename leaves the listed user as it was.
void change_user(HWND dialog, manager_state* state) {
    list_node* node = first_selected(state);
    if (!node) return;
    builtin_user changed = *user_at(node);
    if (!show_user_dialog(dialog, &changed, false, nullptr)) return;
    // A change of case only, "sales" to "Sales", is not a rename: the directory stays where it is
    // and the new spelling goes into the list.
    if (lstrcmpiA(changed.name, user_at(node)->name) != 0) {
        char from[MAX_PATH];
        char to[MAX_PATH];
        bool taken = false;
        for (list_node* other = state->users.first; other; other = other->next) {
            if (other != node && lstrcmpiA(user_at(other)->name, changed.name) == 0) taken = true;
        }
        // The directory is moved last, once the new name is known to be free and both paths are
        // known. If the move fails, neither list nor file has changed.
        if (taken || !mailbox_of(*user_at(node), from, sizeof from) || !mailbox_of(changed, to, sizeof to) ||
            !MoveFileA(from, to)) {
            MessageBeep(MB_ICONEXCLAMATION);
            SecureZeroMemory(&changed, sizeof changed);
            return;
        }
        // The stored path has to follow the moved directory.
        std::snprintf(changed.mailbox, sizeof changed.mailbox, "%s", to);
    }
    *user_at(node) = changed;
    SecureZeroMemory(&changed, sizeof changed);
    refresh(dialog, state);
    store_users(state);
}

INT_PTR CALLBACK manager_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    manager_state* state = state_of(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<manager_state*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        center_window(dialog);
        SetDlgItemTextA(dialog, IDC_USERS_ROOT, state->root[0] ? state->root : "???");
        HDC dc = GetDC(dialog);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
        SIZE size{};
        // Eleven capitals in the dialog's font set the width of the name column.
        GetTextExtentPoint32A(dc, "ABCDEFGHIJK", 11, &size);
        SelectObject(dc, old);
        ReleaseDC(dialog, dc);
        state->name_width = size.cx;
        // Must come after the state pointer and name_width are set, because the LDU_SETUP handler
        // reads both.
        create_listselect_control(dialog, IDC_USERS_PLACE, IDC_USERS_LIST, 0);
        return TRUE;
    }
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        if (!state || !setup) return TRUE;
        setup->list = &state->users;
        setup->painter = paint_user_row;
        setup->style = 0x001 | 0x004 | 0x100;
        setup->font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        setup->painter_value = state->name_width;
        return TRUE;
    }
    case LDU_OPEN:
        if (state) change_user(dialog, state);
        return TRUE;
    case WM_COMMAND:
        if (!state) return FALSE;
        switch (LOWORD(wparam)) {
        case IDC_USERS_ADD: add_user(dialog, state); return TRUE;
        case IDC_USERS_DELETE: delete_user(dialog, state); return TRUE;
        case IDC_USERS_CHANGE: change_user(dialog, state); return TRUE;
        case IDC_USERS_HELP: MessageBeep(MB_ICONASTERISK); return TRUE;
        case IDC_USERS_CLOSE:
        // The result is not looked at by the caller; changes are already written, so Close and
        // Escape do the same.
        case IDCANCEL: EndDialog(dialog, IDOK); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

// Clears each record before dlist_clear, since the blocks can no longer be reached afterwards.
void wipe(list_header* users) {
    for (list_node* node = users->first; node; node = node->next) SecureZeroMemory(node->data, sizeof(builtin_user));
    dlist_clear(users);
}

}  // namespace

void show_local_users_dialog(HWND frame) {
    manager_state state{};
    dlist_init(&state.users, sizeof(builtin_user), LIST_COPY_BLOCK, 0);
    mailbox_root(state.root, sizeof state.root);
    // Holding Ctrl while opening the dialog rereads the user files; the high bit of GetKeyState
    // means the key is down.
    if (builtin_users_cached() && (GetKeyState(VK_CONTROL) & 0x8000)) reload_builtin_users();
    if (state.root[0]) copy_builtin_users(&state.users, ALLOC_USER_DIALOG_LIST);
    dlist_sort(&state.users, compare_users);
    DialogBoxParamA(GetModuleHandleA(nullptr), "UADMIN", frame, manager_proc, reinterpret_cast<LPARAM>(&state));
    // An empty database has no user list file.
    if (state.root[0] && state.users.count == 0) {
        // The test of the root above matters: with an empty root this path would point to the top
        // of the current drive.
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s\\ZEPHML.USR", state.root);
        DeleteFileA(path);
    }
    wipe(&state.users);
}
