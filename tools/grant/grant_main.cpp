// grant: adds, removes or shows a Windows user right of an account, or lists
// the right names; the exit code tells the caller (the control panel among
// them) what happened.
#include <cstdio>

#include "tools/grant/grant_command.h"

int wmain(int argc, wchar_t** argv) {
    int code = grant_command(argc, argv, windows_lsa_operations(), stdout_sink());
    fflush(stdout);
    return code;
}
