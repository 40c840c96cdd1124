/*
 * Gives protocol modules their place in the frame: windows for their dialogs and entries in the
 * configuration menu. A dialog is either created by the module inside a new frame child
 * (create_module_dialog) or already exists and is moved into one (create_module_window). The menu
 * half works by command numbers: add_module_menu_items stores a number in each module record it
 * lists and remembers where the daemons' numbers begin, and configure_module uses both to find the
 * owner of a command. The menu must therefore be built before its commands are handled.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/modules/module_internal.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/services/services_table.h"
#include "mailcore/engine/startup/core_desktop.h"
#include "mailcore/engine/startup/core_main.h"

namespace {

constexpr UINT kInsertBeforeCommand = 160;
// Boundary between the two number ranges: configure_module passes this number and those above it
// to the daemons. Until a menu is built it equals the first module number, which leaves the module
// range empty.
uint32_t first_daemon_command = MODULE_MENU_FIRST_COMMAND;

// A frame child window for a module, titled "Tolvane Protocol Module"; null
// in a run without the frame (the module then runs without a window, as
// with a null answer of core command 8).
HWND create_frame_child() {
    const core_desktop* desktop = current_core_desktop();
    if (!desktop || !desktop->create_mdi_child) return nullptr;
    char title[64];
    // LoadStringA gives 0 when the program has no string 6; the fixed text then serves as the
    // title.
    if (LoadStringA(GetModuleHandleA(nullptr), 6, title, sizeof title) <= 0) {
        std::snprintf(title, sizeof title, "Tolvane Protocol Module");
    }
    return desktop->create_mdi_child(title);
}

// The child holds the dialog: sized to it, or placed where it was last.
void place_module_child(HWND child, HWND dialog, const module_record* record, bool size_to_dialog) {
    const core_desktop* desktop = current_core_desktop();
    if (auto font = reinterpret_cast<HFONT>(get_core_variable(CORE_VAR_DIALOG_FONT))) {
        for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
            // Controls 7001 to 7050 keep the font they have; the other direct children of the
            // dialog take the core's dialog font.
            int id = GetDlgCtrlID(control);
            if (id < 7001 || id > 7050) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    }
    SendMessageA(child, 10803, size_to_dialog ? 1 : 0, reinterpret_cast<LPARAM>(dialog));
    if (size_to_dialog) return;
    // The copy has one byte more than dll_path, so a path that fills the whole array still ends.
    char path[sizeof record->dll_path + 1];
    std::memcpy(path, record->dll_path, sizeof record->dll_path);
    path[sizeof record->dll_path] = '\0';
    RECT place{};
    // The saved right and bottom serve as width and height, not as corners: 10, 20, 300, 200 means
    // a window at (10, 20), 300 wide and 200 high. A zero in either counts as nothing saved.
    if (desktop && desktop->get_window_position && desktop->get_window_position(path, &place) && place.right &&
        place.bottom) {
        MoveWindow(child, place.left, place.top, place.right, place.bottom, TRUE);
        return;
    }
    RECT client;
    GetClientRect(dialog, &client);
    int frame = GetSystemMetrics(SM_CXSIZEFRAME);
    // SetWindowPos takes the outer size, so borders and caption are added to the dialog's client
    // area: 400 by 300 with a 4-pixel frame and a 19-pixel caption gives 408 by 327.
    SetWindowPos(child, nullptr, 0, 0, client.right + 2 * frame,
                 client.bottom + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

template <typename T>
T entry_of(const module_record* record, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(module_entry(record, name)));
}

}  // namespace

int create_module_dialog(module_record* record) {
    auto create = entry_of<module_create_dialog_entry>(record, "_mpmi_create_dialog");
    if (record->flags & MODULE_OWN_WINDOW) {
        // The module makes its own window; it needs no frame for that.
        if (create) call_module_guarded(record, "_mpmi_create_dialog", [&] { record->window = create(nullptr); });
        return 1;
    }
    record->window = nullptr;
    if (!create) return 0;
    HWND child = create_frame_child();
    if (!child) return 0;
    // Set before the call, so the record already names the window while the module's create entry
    // runs; the failure branch takes it back.
    record->window = child;
    // Stays null when the guarded call ends before the assignment, which then counts as no dialog.
    HWND dialog = nullptr;
    call_module_guarded(record, "_mpmi_create_dialog", [&] { dialog = create(child); });
    if (!dialog) {
        DestroyWindow(child);
        record->window = nullptr;
        return 0;
    }
    record->dialog = dialog;
    place_module_child(child, dialog, record, false);
    ShowWindow(child, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    return 1;
}

// The dialog exists already, so it is reparented rather than created. With no module record at
// hand the child is told to fit the dialog (message 10803 with 1) and no saved position is looked
// up. With a null dialog the new child is returned empty, without being shown here.
HWND create_module_window(HWND dialog) {
    HWND child = create_frame_child();
    if (!child || !dialog) return child;
    SetParent(dialog, child);
    SendMessageA(child, 10803, 1, reinterpret_cast<LPARAM>(dialog));
    ShowWindow(child, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    return child;
}

int add_module_menu_items(HMENU menu) {
    UINT next = MODULE_MENU_FIRST_COMMAND;
    int added = 0;
    for (list_node* n = protocol_module_list()->first; n; n = n->next) {
        module_record* record = module_record_of(n);
        if (!record->instance || !record->menu_text[0] || !module_entry(record, "_mpmi_config")) continue;
        // Each insertion lands directly before command 160, thus after the earlier ones: the
        // separator stays on top and the entries follow in list order.
        if (added == 0) InsertMenuA(menu, kInsertBeforeCommand, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
        char text[sizeof record->menu_text + 1];
        std::memcpy(text, record->menu_text, sizeof record->menu_text);
        text[sizeof record->menu_text] = '\0';
        InsertMenuA(menu, kInsertBeforeCommand, MF_BYCOMMAND | MF_STRING, next, text);
        // Only listed modules use up a number. With two of them at 0x7000 and 0x7001, the daemons
        // begin at 0x7002.
        record->menu_command = next++;
        ++added;
    }
    first_daemon_command = next;
    // Comes before the loop, which reads the menu_command of each daemon. The result counts
    // entries only, not the separator.
    int daemons = number_daemon_menu_entries(first_daemon_command);
    for (int i = 0; i < daemon_count(); ++i) {
        const daemon_record* daemon = daemon_at(i);
        if (!(daemon->flags & DAEMON_HAS_MENU_ENTRY)) continue;
        InsertMenuA(menu, kInsertBeforeCommand, MF_BYCOMMAND | MF_STRING, daemon->menu_command, daemon->name);
    }
    return added + daemons;
}

int configure_module(uint32_t menu_command) {
    // The daemon range is open upwards, so it is split off first; lower numbers are matched
    // against those stored in the records.
    if (menu_command >= first_daemon_command) return configure_daemon(menu_command);
    for (list_node* n = protocol_module_list()->first; n; n = n->next) {
        module_record* record = module_record_of(n);
        if (record->menu_command != menu_command || !record->instance || !record->menu_text[0]) continue;
        auto config = entry_of<module_config_entry>(record, "_mpmi_config");
        if (!config) return 0;
        return call_module_guarded(record, "_mpmi_config", [&] { config(record); }) ? 1 : 0;
    }
    return 0;
}
