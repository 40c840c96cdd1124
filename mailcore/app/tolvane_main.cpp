// tolvane.exe: the mail-server core with its administration interface.
#include <windows.h>

#include "mailcore/engine/startup/core_main.h"
#include "mailcore/ui/frame/desktop_entries.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_tail, int show_command) {
    return core_main(instance, previous, command_tail, show_command, tolvane_desktop());
}
