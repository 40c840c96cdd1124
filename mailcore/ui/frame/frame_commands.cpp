/*
 * Maps menu command ids to handlers through one constant table and holds the short handlers that
 * need no unit of their own. The frame's window procedure calls run_frame_command, which looks the
 * id up, refuses an entry without a handler, or calls the handler with the frame and the id.
 * Several ids may share a handler, which then tells them apart by the id it is given. The same
 * table drives the graying of menu items, so giving an entry a handler both enables its item and
 * makes the command work.
 */
#include "mailcore/ui/frame/frame_commands.h"

#include <shellapi.h>

#include <cstdio>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/ui/content_control/cc_definitions_dialog.h"
#include "mailcore/ui/frame/about_boxes.h"
#include "mailcore/ui/frame/console_lock_prompt.h"
#include "mailcore/ui/frame/frame_resources.h"
#include "mailcore/ui/frame/frame_window.h"
#include "mailcore/ui/frame/send_message_dialog.h"
#include "mailcore/ui/lists/list_manager_window.h"
#include "mailcore/ui/mdi/window_positions.h"
#include "mailcore/ui/rules/rule_commands.h"
#include "mailcore/ui/statistics/statistics_window.h"
#include "mailcore/ui/system_messages/system_messages_window.h"
#include "mailcore/ui/test_messages/test_message_generator.h"
#include "mailcore/ui/users/local_users_dialog.h"

namespace {

const char HOME_PAGE[] = "https://www.tolvane.example/";
const char COMMUNITY_SITE[] = "https://community.tolvane.example/";

void exit_command(HWND frame, UINT) {
    // With HARD_QUIT the program closes only with Ctrl held; otherwise
    // File > Exit minimises like the close box.
    if (current_core_config().hard_quit && !(GetKeyState(VK_CONTROL) & 0x8000)) {
        ShowWindow(frame, SW_MINIMIZE);
        return;
    }
    // The flag must be set before WM_CLOSE: with hard_quit on, the frame's close handling would
    // otherwise minimise the window instead of closing it. If the close is refused, that handling
    // clears the flag again.
    set_frame_quitting();
    SendMessageA(frame, WM_CLOSE, 0, 0);
}

// An edit control does not know the menu command, so it gets EM_SETSEL with 0 and -1, which
// selects its whole text. With the focus anywhere else, the active MDI child receives the command
// itself and decides what "all" means; without a child nothing happens.
void select_all_command(HWND frame, UINT command) {
    HWND focus = GetFocus();
    char class_name[16] = "";
    // A class name longer than 15 characters is cut to fit, which cannot make it equal to "EDIT".
    // The comparison ignores case because Windows reports the class as "Edit".
    if (focus) GetClassNameA(focus, class_name, sizeof class_name);
    if (focus && lstrcmpiA(class_name, "EDIT") == 0) {
        SendMessageA(focus, EM_SETSEL, 0, -1);
    } else if (HWND child = active_mdi_child()) {
        SendMessageA(child, WM_COMMAND, command, 0);
    }
}

// The help file is not part of the system; without it the administrator
// hears why nothing opens.
void help_command(HWND frame, UINT) {
    char path[MAX_PATH];
    // The three conditions run in order, and a failure in one of them leads to the message box:
    // the path must fit, path_kind must give 1, and ShellExecuteA must return more than 32, its
    // mark of success.
    if (program_dir_path(path, sizeof path, "TOLVANE.HLP") && path_kind(path) == 1 &&
        reinterpret_cast<INT_PTR>(ShellExecuteA(frame, "open", path, nullptr, base_directory(), SW_SHOWNORMAL)) > 32) {
        return;
    }
    MessageBoxA(frame, "The help file TOLVANE.HLP is not installed in the program directory.", "Tolvane/32",
                MB_OK | MB_ICONINFORMATION);
}

// CMD_HOME_PAGE opens the home page; another id given to this handler opens the community site.
void web_command(HWND frame, UINT command) {
    ShellExecuteA(frame, "open", command == CMD_HOME_PAGE ? HOME_PAGE : COMMUNITY_SITE, nullptr, base_directory(),
                  SW_SHOWNORMAL);
}

void offline_command(HWND, UINT command) {
    bool offline = command == CMD_GO_OFFLINE;
    // The core's flag is what the frame reads for its clock and for the menu text. The menu item
    // therefore switches between the two commands the next time the menu opens, with no call from
    // here.
    core_state().offline = offline;
    // set_modules_offline's flag is the state the modules go to.
    set_modules_offline(offline ? 1 : 0);
}

void arrange_command(HWND, UINT command) {
    // Ids other than tile and cascade fall through to arranging the icons.
    UINT message = command == CMD_TILE ? WM_MDITILE : command == CMD_CASCADE ? WM_MDICASCADE : WM_MDIICONARRANGE;
    SendMessageA(frame_mdi_client(), message, 0, 0);
}

void save_positions_command(HWND frame, UINT) { save_and_lock_window_positions(frame, frame_mdi_client()); }

// The argument 0 carries out the command. The frame calls the same function with 1 when a menu
// opens and grays this item if the result is 0.
void network_support_command(HWND, UINT) { directory_module_configure(0); }

void statistics_command(HWND, UINT) { stats_open_window(); }

void system_messages_command(HWND, UINT) { show_system_messages_window(); }

void local_users_command(HWND frame, UINT) { show_local_users_dialog(frame); }


// Every command of the frame's menu. Entries without a handler open
// dialogs that are not part of the program yet.
const frame_command_entry COMMANDS[] = {
    {CMD_SPECIFIC_HELP, help_command, "help"},
    {CMD_HELP_ON_HELP, help_command, "help"},
    {CMD_HELP_CONTENTS, help_command, "help"},
    {CMD_EXIT, exit_command, "exit"},
    {CMD_SELECT_ALL, select_all_command, "select all"},
    {CMD_CORE_CONFIGURATION, nullptr, "the core configuration"},
    {CMD_MAILING_LISTS, mailing_lists_command, "the mailing-list manager"},
    {CMD_FAILURE_TEMPLATE, nullptr, "the delivery-failure template editor"},
    {CMD_CONFIRMATION_TEMPLATE, nullptr, "the delivery-confirmation template editor"},
    {CMD_LOOKUP_TEMPLATE, nullptr, "the lookup-results template editor"},
    {CMD_ROBOT_HELP_FILE, nullptr, "the mail server help file editor"},
    {CMD_ROBOT_SETTINGS, nullptr, "the mail server settings"},
    {CMD_GATEWAY, nullptr, "the Zephrin Mail gateway settings"},
    {CMD_LOCAL_USERS, local_users_command, "the local-user manager"},
    {CMD_NETWORK_SUPPORT, network_support_command, "the directory module's settings"},
    {CMD_ALIASES, nullptr, "the alias editor"},
    {CMD_PROTOCOL_MODULES, nullptr, "the protocol-module list"},
    {CMD_HELP_CONTEXT_1, help_command, "help"},
    {CMD_CONTENT_CONTROL, content_control_command, "the content-control definitions"},
    {CMD_ABOUT, about_command, "the about box"},
    {CMD_SEND_MESSAGE, send_message_command, "the send-message dialog"},
    {CMD_LOCK_CONSOLE, lock_console_command, "the console lock"},
    {CMD_STATISTICS, statistics_command, "the statistics window"},
    {CMD_NEW_RULE_SET, rule_set_command, "the rule-set editor"},
    {CMD_EDIT_RULE_SET, rule_set_command, "the rule-set editor"},
    {CMD_TECHNICAL_SUPPORT, help_command, "help"},
    {CMD_ALERTS, nullptr, "the alerts and notifications settings"},
    {CMD_GLOBAL_RULES, process_rules_command, "the global rules editor"},
    {CMD_OUTGOING_RULES, process_rules_command, "the outgoing rules editor"},
    {CMD_SYSTEM_MESSAGES, system_messages_command, "the System Messages window"},
    {CMD_GO_OFFLINE, offline_command, "offline mode"},
    {CMD_GO_ONLINE, offline_command, "online mode"},
    {CMD_COMMUNITY_SITE, web_command, "the community web site"},
    {CMD_HOME_PAGE, web_command, "the home page"},
    {CMD_TEST_MESSAGES, test_messages_command, "the test-message generator"},
    {CMD_SAVE_LOCK_POSITIONS, save_positions_command, "window positions"},
    {CMD_TILE, arrange_command, "tile"},
    {CMD_CASCADE, arrange_command, "cascade"},
    {CMD_ARRANGE_ICONS, arrange_command, "arrange icons"},
};

}  // namespace

// A linear search in which the first match wins, so a second entry with the same id would never be
// reached. The pointer refers to the constant table and stays valid for the whole run.
const frame_command_entry* find_frame_command(UINT id) {
    for (const frame_command_entry& entry : COMMANDS) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

void gray_unavailable_commands(HMENU menu) {
    for (const frame_command_entry& entry : COMMANDS) {
        // MF_BYCOMMAND searches the submenus too, so the menu bar's handle is enough. An id that
        // the menu lacks is simply not found.
        if (!entry.handler) EnableMenuItem(menu, entry.id, MF_BYCOMMAND | MF_GRAYED);
    }
}

// The result says whether the id belongs to this table, not whether anything opened. CMD_ALIASES
// (161) has an entry without a handler, so it beeps, logs and gives true; CMD_COPY (133) has no
// entry, so it gives false and the frame offers it to the active child.
bool run_frame_command(HWND frame, UINT id) {
    const frame_command_entry* entry = find_frame_command(id);
    if (!entry) return false;
    if (!entry->handler) {
        MessageBeep(MB_ICONEXCLAMATION);
        write_system_message_fmt(30, MSG_NORMAL, "Frame: %s is not available in this version (command %u).",
                                 entry->what, id);
        return true;
    }
    // Handing over the id is what lets shared handlers such as offline_command and arrange_command
    // pick their case.
    entry->handler(frame, id);
    return true;
}
