/*
 * Supplies owner and module for dialogs and opens the help file, remembering that it did.
 */
#include "mailcore/ui/framework/dialog_owner.h"

#include <atomic>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/services/services_table.h"

namespace {
std::atomic<bool> g_help_used{false};
}  // namespace

HWND dialog_owner() { return reinterpret_cast<HWND>(get_core_variable(CORE_VAR_FRAME_WINDOW)); }

HINSTANCE dialog_module() { return GetModuleHandleA(nullptr); }

void open_help_context(HWND owner, int context) {
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, "TOLVANE.HLP")) return;
    // Set before the viewer is started and whatever WinHelpA returns; a path that cannot be built
    // leaves it unchanged.
    g_help_used = true;
    WinHelpA(owner, path, HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

bool help_was_used() { return g_help_used; }
