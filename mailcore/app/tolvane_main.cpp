// tolvane.exe: the mail-server core.
#include <windows.h>

#include "mailcore/engine/startup/core_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_tail, int show_command) {
    return core_main(instance, previous, command_tail, show_command);
}
