// The configuration calls start-up and shut-down make. load_core_config reads
// TOLVANE.INI of the base directory (1, or 0 after printing why it cannot
// run); save_main_ini rewrites it when a dialog changed a setting (1 when it
// wrote).
#pragma once

int load_core_config();
int save_main_ini();
