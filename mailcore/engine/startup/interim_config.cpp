// Stand-in for the writing side of the configuration unit: nothing is saved
// until save_main_ini arrives with it. Delete this file then.
#include "mailcore/engine/startup/core_config_calls.h"

int save_main_ini() { return 0; }
