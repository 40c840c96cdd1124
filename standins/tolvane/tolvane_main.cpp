// Stand-in for the mail server's tolvane.exe in process mode: it stays up
// until it is ended.
#include "standins/common/server_kinds.h"

int wmain() { return standin::RunAsProcess(standin::IdleWork()); }
