// The object type "MCONSOLE" (type list "MCONSOLE,CONSOLE").
#pragma once

#include <cstdint>

#include "mailcore/engine/objects/oif_records.h"
#include "mailcore/ui/consoles/console_record.h"

// Registers the type with the object interface; called once at start-up,
// before the frame exists. 1, or 0 when the interface refused it.
int register_console_type();

