// The services table the core hands to the code it loads (protocol modules,
// daemons, the directory-service module): a fresh table built in the
// caller's own storage right before each call. The layout and the entry
// types are in sdk/tolvane_module.h.
#pragma once

#include "sdk/tolvane_module.h"

// Zeroes the table, writes its size and version and fills every slot whose
// unit is part of the core; the rest stay null. Slot 229 carries the object
// interface's hub, the same one for the life of the process.
void build_services_table(services_table* table);

// Slot 0: text or handle of a core variable (core_variable), null when
// unknown or not available.
char* SERVICE_CALL get_core_variable(int32_t index);

// Slot 47: commands 1 to 9 and 512; CORE_COMMAND_UNKNOWN for any other. The
// further argument is read only by the commands that take one (2, 4, 5, 6,
// 9); callers pass 0 otherwise.
intptr_t SERVICE_CALL core_command(int32_t command, intptr_t argument, intptr_t further);

// Slots 131, 132, 135 and 136.
void SERVICE_CALL no_operation();
