/*
 * Offers a set of core services through one numbered call whose two arguments change meaning with
 * the command: a text, a buffer to fill, a window handle or a plain number. core_command converts
 * them, calls the core routine and folds the answer into an intptr_t, for several commands just 1
 * or 0. Pausing and help have helpers of their own.
 */
#include <windows.h>

#include "mailcore/engine/addresses/alias_file.h"
#include "mailcore/engine/addresses/synonym_file.h"
#include "mailcore/engine/config/config_hooks.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/services/services_table.h"

namespace {

enum : int32_t {
    CMD_COMMAND_ENTRY = 1,
    CMD_ADD_ALIAS = 2,
    CMD_DELETE_ALIAS = 3,
    CMD_LOOKUP_ALIAS = 4,
    CMD_LOOKUP_SYNONYM = 5,
    CMD_PAUSE = 6,
    CMD_TEMP_FILE_NAME = 7,
    CMD_MODULE_WINDOW = 8,
    CMD_MAILBOX_CACHE = 9,
    CMD_HELP = 512,
};

constexpr int kPauseKeepState = 0x02;  // bit 1 of the value: only the box changes
constexpr int kPauseOn = 0x01;

const char* text_of(intptr_t value) { return reinterpret_cast<const char*>(value); }
char* buffer_of(intptr_t value) { return reinterpret_cast<char*>(value); }

// Answers the state from before the call, so an argument other than 1 is a pure query. With
// argument 1 a value of 1 passes 1 to the handler, 0 passes 0, and 2 or 3 leave the core's state
// as it is.
intptr_t pause_command(intptr_t argument, intptr_t further) {
    intptr_t was = core_is_paused() ? 1 : 0;
    if (argument == 1) {
        // The console's pause box joins here with the administration
        // interface; the core's own state follows the value already.
        int32_t value = static_cast<int32_t>(further);
        if (!(value & kPauseKeepState)) core_command_handler(1024, (value & kPauseOn) ? 1 : 0, nullptr);
    }
    return was;
}

// The answer is 0 whether or not the help file was found.
intptr_t open_help(intptr_t context) {
    char path[MAX_PATH];
    if (program_dir_path(path, sizeof path, "TOLVANE.HLP")) {
        HWND owner = reinterpret_cast<HWND>(get_core_variable(CORE_VAR_FRAME_WINDOW));
        WinHelpA(owner, path, HELP_CONTEXT, static_cast<ULONG_PTR>(context));
    }
    return 0;
}

}  // namespace

intptr_t SERVICE_CALL core_command(int32_t command, intptr_t argument, intptr_t further) {
    switch (command) {
    case CMD_COMMAND_ENTRY:
        // A protocol module of that name answers first, then the daemons.
        if (!argument) return 0;
        // Once a module of that name is loaded its result is final, and no daemon of the same name
        // is tried.
        if (protocol_module_loaded(text_of(argument)))
            return reinterpret_cast<intptr_t>(find_module_command_entry(text_of(argument)));
        return reinterpret_cast<intptr_t>(find_daemon_command_entry(text_of(argument)));
    case CMD_ADD_ALIAS:
        return argument && further && add_alias(text_of(argument), text_of(further)) == 1 ? 1 : 0;
    case CMD_DELETE_ALIAS:
        return argument && delete_alias(text_of(argument)) == 1 ? 1 : 0;
    case CMD_LOOKUP_ALIAS:
        // The buffer comes first and the address second. A negative result is folded into 0, so
        // the caller sees only found or not found.
        return argument && further && lookup_alias(buffer_of(argument), text_of(further)) > 0 ? 1 : 0;
    case CMD_LOOKUP_SYNONYM:
        // Unlike the alias commands, this hands the routine's own result back unchanged.
        return argument && further ? lookup_synonym(buffer_of(argument), text_of(further)) : 0;
    case CMD_PAUSE:
        return pause_command(argument, further);
    case CMD_TEMP_FILE_NAME:
        if (!argument) return 0;
        // No size travels with the command, so the caller's buffer must hold MAX_PATH bytes.
        return make_temp_file_name(buffer_of(argument), MAX_PATH) ? 1 : 0;
    case CMD_MODULE_WINDOW:
        return reinterpret_cast<intptr_t>(create_module_window(reinterpret_cast<HWND>(argument)));
    case CMD_MAILBOX_CACHE: {
        auto setting = current_core_config_hooks().mailbox_cache_setting;
        // Without an installed hook the answer is 0 and nothing is written through further.
        return setting ? setting(static_cast<int>(argument), reinterpret_cast<int32_t*>(further)) : 0;
    }
    case CMD_HELP:
        return open_help(argument);
    default:
        return CORE_COMMAND_UNKNOWN;
    }
}
