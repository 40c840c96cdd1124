#include <windows.h>

#include <cstring>

#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/modules/module_internal.h"
#include "mailcore/engine/modules/protocol_modules.h"

namespace {

constexpr UINT kFirstModuleCommand = 180;
constexpr UINT kInsertBeforeCommand = 160;
uint32_t first_daemon_command = kFirstModuleCommand;

// A frame child window for a module. The frame and its MDI client belong to
// the administration interface, which this build does not contain: there is
// nothing to put a child into, and a module asking for one is refused (it
// runs without a window, as with a null answer of core command 8).
HWND create_frame_child() { return nullptr; }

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
    record->window = child;
    HWND dialog = nullptr;
    call_module_guarded(record, "_mpmi_create_dialog", [&] { dialog = create(child); });
    if (!dialog) {
        DestroyWindow(child);
        record->window = nullptr;
        return 0;
    }
    record->dialog = dialog;
    ShowWindow(child, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    return 1;
}

HWND create_module_window(HWND dialog) {
    HWND child = create_frame_child();
    if (!child || !dialog) return child;
    SetParent(dialog, child);
    ShowWindow(child, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    InvalidateRect(dialog, nullptr, TRUE);
    return child;
}

int add_module_menu_items(HMENU menu) {
    UINT next = kFirstModuleCommand;
    int added = 0;
    for (list_node* n = protocol_module_list()->first; n; n = n->next) {
        module_record* record = module_record_of(n);
        if (!record->instance || !record->menu_text[0] || !module_entry(record, "_mpmi_config")) continue;
        if (added == 0) InsertMenuA(menu, kInsertBeforeCommand, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
        char text[sizeof record->menu_text + 1];
        std::memcpy(text, record->menu_text, sizeof record->menu_text);
        text[sizeof record->menu_text] = '\0';
        InsertMenuA(menu, kInsertBeforeCommand, MF_BYCOMMAND | MF_STRING, next, text);
        record->menu_command = next++;
        ++added;
    }
    first_daemon_command = next;
    int daemons = number_daemon_menu_entries(first_daemon_command);
    for (int i = 0; i < daemon_count(); ++i) {
        const daemon_record* daemon = daemon_at(i);
        if (!(daemon->flags & DAEMON_HAS_MENU_ENTRY)) continue;
        InsertMenuA(menu, kInsertBeforeCommand, MF_BYCOMMAND | MF_STRING, daemon->menu_command, daemon->name);
    }
    return added + daemons;
}

int configure_module(uint32_t menu_command) {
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
