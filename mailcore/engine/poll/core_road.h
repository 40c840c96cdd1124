// Joins the core's road to the units around it once the configuration is
// loaded: the settings routing, the job log and the poll read, the core
// console, address classification and aliases, local delivery, and the
// scheduled shut-down of DAILY_EXIT.
#pragma once

// Call after load_core_config (and again after a configuration change).
void connect_core_road();

// The name of the first member of the routing, delivery and poll hook tables
// that connect_core_road left null, or null when every one is set. A hook
// nobody sets is a silent no-op (mail waiting in the queue until it
// expires): start-up refuses to run with one.
const char* road_hook_missing();
