// The administration interface as the core's start-up sees it: the entries
// tolvane.exe hands core_main.
#pragma once

#include "mailcore/engine/startup/core_desktop.h"

const core_desktop* tolvane_desktop();
