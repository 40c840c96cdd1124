// Control identifiers of the installer dialog "Q32DATA" (shared with the
// resource script).
#pragma once

#define IDC_SERVICE_NAME 101
#define IDC_INTERACT_DESKTOP 102
#define IDC_START_AUTOMATICALLY 103
