// The core's general lock: held by whatever rewrites TOLVANE.INI, so that two
// rewrites (a module replacing its section, the configuration being saved)
// never interleave and lose each other's section.
#pragma once

#include "mailcore/engine/threads/process_lock.h"

inline process_lock& general_lock() {
    static process_lock lock;
    return lock;
}
