/*
 * Runs the window that manages all mailing lists: add, edit, remove, copy, import and settings.
 * The window paints from its own copy of the names and files, while each operation works on the
 * shared table through the store's functions and then reads the copy anew. That reload frees every
 * row node, so operations that still need the old row copy it first. Operations on an existing
 * list take its lock around the change where mail in progress could interfere. A shared flag notes
 * changes, and closing with OK writes the definitions file only when it is set.
 */
#include "mailcore/ui/lists/list_manager_window.h"

#include <commdlg.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/store/lists/list_definition_file.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_table_internal.h"
#include "mailcore/store/lists/membership_copy.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/lists/membership_import.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/header_list.h"
#include "mailcore/ui/framework/popup_menu.h"
#include "mailcore/ui/lists/list_entry_dialog.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/lists_resources.h"
#include "mailcore/engine/window/window_placement.h"

namespace {

constexpr int kHelpContext = 5;
constexpr int kLockWait = 3;
constexpr int kListPopupMenu = 38;
constexpr alloc_id ALLOC_LIST_MANAGER_ROW = 7000;

// What the window shows of a list. The window keeps its own rows, read from
// the table after every change, so that painting never walks the table
// while the mail road uses it.
struct manager_row {
    char name[sizeof list_definition::name];
    char file[sizeof list_definition::file];
};

// GUI thread only: one manager at a time.
struct manager_state {
    list_header rows;
    // Set by the operations that alter the table and read by close_manager to decide on saving.
    bool changed;
};
manager_state g_manager{};

manager_row* row_of(list_node* node) { return static_cast<manager_row*>(node->data); }

// The commands act on one list only: with several rows marked, the first in list order is taken,
// and with none they return without a word.
list_node* first_selected() {
    for (list_node* node = g_manager.rows.first; node; node = node->next)
        if (node->flags & LDN_SELECTED) return node;
    return nullptr;
}

// The last argument is the painter_value given at LDU_SETUP, the handle of the header control,
// from which both column rectangles are taken. Clipping keeps a long name from running into the
// file column. A null node has only its background drawn.
void paint_list_row(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR header) {
    paint_list_item_background(dc, row, selected);
    if (!node) return;
    const manager_row* shown = row_of(node);
    RECT column;
    listselect_column_rect(reinterpret_cast<HWND>(header), 0, row, &column);
    ExtTextOutA(dc, column.left + 2, row->top, ETO_CLIPPED, &column, shown->name,
                static_cast<UINT>(std::strlen(shown->name)), nullptr);
    listselect_column_rect(reinterpret_cast<HWND>(header), 1, row, &column);
    ExtTextOutA(dc, column.left + 2, row->top, ETO_CLIPPED, &column, shown->file,
                static_cast<UINT>(std::strlen(shown->file)), nullptr);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

// Reads the rows again from the table; the named list (when given) becomes
// the only selection.
void reload_rows(HWND dialog, const char* select) {
    // Node pointers taken from the rows before this call are dead after it.
    dlist_clear(&g_manager.rows);
    // The table is held only while names and files are copied; matching and messages to the
    // control come after the release.
    lock_list_table(1);
    list_header* table = list_table();
    for (list_node* node = table->first; node; node = node->next) {
        const list_definition& definition = static_cast<list_table_entry*>(dlist_element(table, node))->definition;
        manager_row row{};
        std::memcpy(row.name, definition.name, sizeof row.name);
        std::memcpy(row.file, definition.file, sizeof row.file);
        dlist_append(&g_manager.rows, &row, ALLOC_LIST_MANAGER_ROW);
    }
    lock_list_table(0);
    HWND list = GetDlgItem(dialog, IDC_LISTS_LIST);
    list_node* chosen = nullptr;
    // Compares without regard to case. A null name skips the loop and leaves nothing chosen.
    for (list_node* node = g_manager.rows.first; select && node; node = node->next)
        if (lstrcmpiA(row_of(node)->name, select) == 0) chosen = node;
    // The control must learn of the new nodes before one of them can be selected.
    SendMessageA(list, LDU_REFRESH, 0, 0);
    if (chosen) SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(chosen));
}

// The format must contain exactly one %s, which takes the name. Text beyond 255 characters is cut.
void tell(HWND dialog, const char* format, const char* name) {
    char text[256];
    std::snprintf(text, sizeof text, format, name);
    MessageBoxA(dialog, text, "Mailing lists", MB_OK | MB_ICONEXCLAMATION);
}

// find_list returns 0 when it finds the name; the null arguments ask for no data, just for the
// answer.
bool name_taken(const char* name) { return find_list(nullptr, name, 0, nullptr, nullptr, nullptr) == 0; }

void add_list(HWND dialog) {
    list_definition definition;
    // Gives the dialog a blank definition, so it opens without a name or file.
    clear_list_definition(&definition);
    if (run_list_entry_dialog(&definition, false) != IDOK) return;
    if (name_taken(definition.name)) {
        tell(dialog, "A list named \"%s\" exists already; nothing was added.", definition.name);
        return;
    }
    // Set after the dialog, which touches only the name and the file, so a new list begins with
    // these two texts.
    std::snprintf(definition.welcome, sizeof definition.welcome, "Standard");
    std::snprintf(definition.farewell, sizeof definition.farewell, "Standard");
    // A new list has no moderators, but storing it takes a list header, so an empty one is
    // prepared and cleared on both outcomes.
    list_header moderators;
    init_moderator_list(&moderators);
    if (store_list_definition(&definition, &moderators)) {
        g_manager.changed = true;
        reload_rows(dialog, definition.name);
    } else {
        tell(dialog, "The list \"%s\" could not be added: the table of lists is full.", definition.name);
    }
    dlist_clear(&moderators);
}

// A list whose membership file was moved takes its members along when the
// new place holds no membership file yet.
void move_membership(const char* old_file, const char* new_file) {
    char from[260];
    char to[260];
    // Works on resolved paths and gives up when either one cannot be formed.
    if (!membership_file_path(from, old_file) || !membership_file_path(to, new_file)) return;
    // An existing file at the new place is never replaced: the list then takes up that file and
    // the old one stays where it is. Two spellings of one path that differ only in case count as
    // no move.
    if (lstrcmpiA(from, to) == 0 || GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES) return;
    if (GetFileAttributesA(from) != INVALID_FILE_ATTRIBUTES) move_file(from, to);
}

void edit_list(HWND dialog) {
    list_node* node = first_selected();
    if (!node) return;
    // A copy, because the old name and file are needed for the lock, the rename and the move after
    // the definition has taken the new ones.
    manager_row old = *row_of(node);
    list_definition definition{};
    // The list may have left the table since the rows were read; then there is nothing to edit.
    if (find_list(&definition, old.name, 0, nullptr, nullptr, nullptr) != 0) return;
    if (run_list_entry_dialog(&definition, false) != IDOK) return;
    // The list is renamed only while nothing of the road holds it, so that
    // no lock is left behind under the old name.
    if (!lock_list(old.name, kLockWait)) {
        tell(dialog, "The list \"%s\" is in use by the mail server; try again in a moment.", old.name);
        return;
    }
    // The clash of names is left to the rename. name_taken would find the list itself whenever
    // only its file is changed.
    int renamed = rename_list_definition(old.name, definition.name, definition.file);
    // Done before the unlock, so the members are in place when the list can be used again.
    if (renamed) move_membership(old.file, definition.file);
    // After a rename the list is known under its new name, so the lock has to be released under
    // that one; after a refusal the old name still holds.
    unlock_list(renamed ? definition.name : old.name);
    if (!renamed) {
        tell(dialog, "A list named \"%s\" exists already; the list was not changed.", definition.name);
        return;
    }
    g_manager.changed = true;
    reload_rows(dialog, definition.name);
}

void remove_list(HWND dialog) {
    list_node* node = first_selected();
    if (!node) return;
    char title[128];
    char text[256];
    LoadStringA(GetModuleHandleA(nullptr), IDS_LISTS_DELETE_TITLE, title, sizeof title);
    LoadStringA(GetModuleHandleA(nullptr), IDS_LISTS_DELETE_TEXT, text, sizeof text);
    // Asked before the lock is taken, so the list is not held while the administrator thinks it
    // over.
    if (MessageBoxA(dialog, text, title, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    manager_row row = *row_of(node);
    // Mail being distributed to the list finishes first.
    if (!lock_list(row.name, kLockWait) || !delete_list_definition(row.name)) {
        unlock_list(row.name);
        tell(dialog, "The list \"%s\" is in use by the mail server; try again in a moment.", row.name);
        return;
    }
    g_manager.changed = true;
    reload_rows(dialog, nullptr);
}

void show_copy_error(int number) {
    // Static, because the lambda is passed as a plain callback and so cannot capture; a static
    // local can be used without capturing. The numbers come from copy_list: 1 when the source
    // could not be locked for reading, 2 when it could not be locked for copying, 3 when the
    // membership file was not copied.
    static int shown;
    shown = number;
    run_callback_dialog("LISTERR", [](HWND dialog, int event, int) {
        if (event == DE_INIT) {
            char text[32];
            std::snprintf(text, sizeof text, "Error: %d", shown);
            SetDlgItemTextA(dialog, IDC_ERROR_NUMBER, text);
        }
        return 0;
    });
}

void copy_list(HWND dialog) {
    list_node* node = first_selected();
    if (!node) return;
    manager_row source_row = *row_of(node);
    list_definition source{};
    list_header moderators{};
    // Locked twice: here to read the source and its moderators, and again for the copying. In
    // between the lock is free, so mail can reach the list while the dialog is open.
    if (!lock_list(source_row.name, kLockWait)) {
        show_copy_error(1);
        return;
    }
    find_list(&source, source_row.name, 0, nullptr, nullptr, &moderators);
    unlock_list(source_row.name);
    // The copy inherits all settings of the source. What must not be shared is then blanked: name
    // and file, so the dialog asks for them, the moderator, the id and the mark of the source's
    // lock owner.
    list_definition copy = source;
    copy.name[0] = copy.file[0] = copy.moderator[0] = '\0';
    copy.list_id = 0;
    copy.lock_owner = 0;
    if (run_list_entry_dialog(&copy, true) != IDOK) {
        // The moderators read from the source belong to this function, so each way out from here
        // on has to clear them.
        dlist_clear(&moderators);
        return;
    }
    if (name_taken(copy.name)) {
        tell(dialog, "A list named \"%s\" exists already; nothing was copied.", copy.name);
        dlist_clear(&moderators);
        return;
    }
    g_manager.changed = true;
    // Filled by the dialog when it was accepted, so it must be read after it.
    list_copy_options& options = current_list_copy_options();
    list_header copied;
    init_moderator_list(&copied);
    if (!lock_list(source_row.name, kLockWait)) {
        show_copy_error(2);
    } else {
        if (options.flags & COPY_MEMBERSHIP) {
            membership_copy_filter filter;
            filter.active_only = options.flags & COPY_ACTIVE_ONLY;
            filter.also_nomail = options.flags & COPY_ALSO_NOMAIL;
            filter.reset_dates = options.flags & COPY_RESET_DATES;
            filter.reset_postings = options.flags & COPY_RESET_POSTINGS;
            // Points into the shared options and is not a copy; they have to stay unchanged until
            // the membership copy is done.
            filter.password = (options.flags & COPY_SET_PASSWORD) ? options.password : nullptr;
            // No filter at all is passed when just the membership was asked for. Flags of 0x01
            // give null, while 0x21 gives a filter with active_only set.
            bool filtered = options.flags & (COPY_RESET_DATES | COPY_RESET_POSTINGS | COPY_SET_PASSWORD |
                                              COPY_ACTIVE_ONLY | COPY_ALSO_NOMAIL);
            if (!copy_membership_file(&source, &copy, filtered ? &filter : nullptr)) {
                MessageBeep(MB_ICONEXCLAMATION);
                // A failed membership copy is reported but does not end the work: the moderators
                // are still gathered and the definition is still stored.
                show_copy_error(3);
            }
        }
        if (options.flags & COPY_MODERATORS) {
            // Copied into a list of its own, so both lists can be cleared separately below.
            // Without COPY_MODERATORS the new list is stored with an empty one.
            for (list_node* m = moderators.first; m; m = m->next)
                dlist_append(&copied, dlist_element(&moderators, m), ALLOC_LIST_MANAGER_ROW);
        }
        unlock_list(source_row.name);
        store_list_definition(&copy, &copied);
        reload_rows(dialog, copy.name);
    }
    dlist_clear(&copied);
    dlist_clear(&moderators);
}

void import_into_list(HWND dialog) {
    list_node* node = first_selected();
    if (!node) return;
    char title[128];
    LoadStringA(GetModuleHandleA(nullptr), IDS_LISTS_IMPORT_TITLE, title, sizeof title);
    // Must begin empty, since the chooser takes the buffer's contents as the first file name to
    // show.
    char path[MAX_PATH] = "";
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog;
    // The filter has to end in two null characters: one is written here, the other is the
    // literal's own terminator.
    request.lpstrFilter = "All files (*.*)\0*.*\0";
    request.lpstrFile = path;
    request.nMaxFile = sizeof path;
    request.lpstrTitle = title;
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    {
        // The inner block ends the focus keeper's life as soon as the chooser closes, before the
        // import runs or a message appears.
        focus_keeper focus;
        if (!GetOpenFileNameA(&request)) return;
    }
    list_definition definition{};
    if (find_list(&definition, row_of(node)->name, 0, nullptr, nullptr, nullptr) != 0) return;
    // The import works on the membership file and not on the table's entry, so the changed flag is
    // not set and the rows are not read again.
    if (!import_membership_list(&definition, path))
        tell(dialog, "The addresses could not be imported into \"%s\": the file or the list's membership file "
                     "could not be opened, or the list stayed in use.", definition.name);
}

void open_settings(HWND dialog, bool always_changed) {
    list_node* node = first_selected();
    if (!node) return;
    // The name is copied because the reload frees the row and then needs the name to select the
    // list again.
    manager_row row = *row_of(node);
    int result = run_list_settings(row.name);
    // The settings button passes true and marks a change whatever the sheet returns; opening a row
    // passes false and relies on the result 1.
    if (always_changed || result == 1) g_manager.changed = true;
    reload_rows(dialog, row.name);
}

void show_list_menu(HWND dialog, LPARAM point_word) {
    HMENU menu = show_popup_menu_resource(kListPopupMenu);
    if (!menu) return;
    // The casts to short keep the sign. A coordinate word of 0xFFFE becomes -2 and not 65534, as
    // can occur on screens left of or above the main one.
    POINT point{static_cast<short>(LOWORD(point_word)), static_cast<short>(HIWORD(point_word))};
    ClientToScreen(GetDlgItem(dialog, IDC_LISTS_LIST), &point);
    // Without TPM_RETURNCMD the choice is sent to the dialog as WM_COMMAND, so menu items run
    // through the same switch as the buttons. The call returns once the menu is closed, and then
    // the menu can be destroyed.
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, point.x, point.y, 0, dialog, nullptr);
    DestroyMenu(menu);
}

// Saves only after a change, and closes the window even when the save fails, after telling what
// that means.
void close_manager(HWND dialog) {
    if (g_manager.changed && !save_lists())
        MessageBoxA(dialog, "The list definitions file could not be written; the lists keep working until the "
                            "mail server stops, but the changes are not saved.",
                    "Mailing lists", MB_OK | MB_ICONEXCLAMATION);
    EndDialog(dialog, IDOK);
}

}  // namespace

extern "C" INT_PTR CALLBACK mlconfig_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        apply_dialog_font(dialog);
        center_window(dialog);
        create_header_list(dialog, IDC_LISTS_PLACE, IDC_LISTS_FRAME, IDC_LISTS_HEADER, IDC_LISTS_LIST, 0);
        reload_rows(dialog, nullptr);
        SetFocus(GetDlgItem(dialog, IDC_LISTS_LIST));
        // FALSE tells the dialog manager to leave the focus where it was just put; TRUE would move
        // it to the default control.
        return FALSE;
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        if (!setup) return TRUE;
        setup->list = &g_manager.rows;
        setup->painter = paint_list_row;
        setup->style = LDS_SELECT_ON_PRESS | LDS_FIXED_FONT;
        setup->font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        // Carried along untouched and handed to paint_list_row as its header argument.
        setup->painter_value = reinterpret_cast<LONG_PTR>(GetDlgItem(dialog, IDC_LISTS_HEADER));
        return TRUE;
    }
    case LDU_CHAR:
        // Control characters and the space, 32, are not used for the search. The offset tells the
        // control where the name lies within a row's data.
        if (wparam >= 33 && wparam <= 255)
            listselect_type_ahead_at(GetDlgItem(dialog, IDC_LISTS_LIST), static_cast<int>(wparam),
                                     offsetof(manager_row, name));
        return TRUE;
    case LDU_OPEN:
        open_settings(dialog, false);
        return TRUE;
    case LDU_CONTEXT:
        show_list_menu(dialog, lparam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_LISTS_ADD: add_list(dialog); return TRUE;
        case IDC_LISTS_EDIT: edit_list(dialog); return TRUE;
        case IDC_LISTS_REMOVE: remove_list(dialog); return TRUE;
        case IDC_LISTS_COPY: copy_list(dialog); return TRUE;
        case IDC_LISTS_SETTINGS: open_settings(dialog, true); return TRUE;
        case IDC_LISTS_IMPORT: import_into_list(dialog); return TRUE;
        case IDC_LISTS_HELP: open_help_context(dialog, kHelpContext); return TRUE;
        case IDOK: close_manager(dialog); return TRUE;
        // Closes without the save that OK makes.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

void mailing_lists_command(HWND, UINT) { edit_mailing_lists(); }

// Without a configured list file there is nowhere to save, so the window does not open. The 2
// returned then equals IDCANCEL, so a caller sees the same value as after a cancelled window.
INT_PTR edit_mailing_lists() {
    if (local_mail_config().list_file.empty()) {
        MessageBeep(MB_ICONEXCLAMATION);
        return 2;
    }
    focus_keeper focus;
    // Reset for each run, so a change noted in an earlier one does not cause a save now.
    g_manager.changed = false;
    // The rows must be ready before the dialog starts, because its first message already fills
    // them. With LIST_COPY_BLOCK the list keeps its own copy of each row, which lets reload_rows
    // append from a local variable.
    dlist_init(&g_manager.rows, sizeof(manager_row), LIST_COPY_BLOCK, 0);
    INT_PTR result = DialogBoxParamA(dialog_module(), "LISTS", dialog_owner(), mlconfig_proc, 0);
    dlist_clear(&g_manager.rows);
    return result;
}
