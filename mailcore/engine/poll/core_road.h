// Joins the core's road to the units around it once the configuration is
// loaded: the settings routing, the job log and the poll read, the core
// console, address classification and aliases, local delivery, and the
// scheduled shut-down of DAILY_EXIT.
#pragma once

// Call after load_core_config (and again after a configuration change).
void connect_core_road();
