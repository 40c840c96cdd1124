// Daemons: DLLs listed in DAEMON.INI (section DAEMONS, GLOBAL DAEMONS and
// DAEMON_CONFIG) that the core calls for every job (global daemons), for mail
// addressed to them ("daemon:" targets), for their configuration and for
// commands, and closes at shut-down in the reverse order of the file.
//
// A daemon is outside code: every call into it runs under a guard, so one
// that faults or throws costs that call (logged as a system message) and
// never the core or the job.
#pragma once

#include <cstdint>

#include "mailcore/engine/queue/job_record.h"
#include "sdk/tolvane_module.h"

// Reads DAEMON.INI in the base directory and builds the daemon list, loading
// every DAEMONS and GLOBAL DAEMONS DLL and calling its STARTUP. A missing
// file loads nothing. Relative DLL paths are taken from the base directory.
void load_daemons();

// The highest DAEMON result of the global daemons for the job ("[Global]"),
// 0 when there are none. A daemon that faults counts as 2: the job is
// deferred. The job's file positions are as they were before the pass.
int run_global_daemons(job_record* job);

// A "daemon:" target (the text after "daemon:"): dll[;parameter]. 1 done, -2
// transient failure (also when the daemon faulted), 0 the DLL may not or
// could not be loaded, or has no DAEMON entry. A DLL that is not listed is
// loaded for this call only, and only from inside the base directory.
int run_address_daemon(job_record* job, const char* daemon_text, const char* address);

// CLOSEDOWN and unload, last record first; empties the list.
void close_daemons();

// The COMMAND entry of the first loaded daemon whose DLL path, or its file
// name, equals name (ignoring case); null when none.
daemon_command_entry find_daemon_command_entry(const char* name);

// Configuration-menu entries: numbers them from first_command on (records
// with a menu entry, in list order) and returns how many there are.
int number_daemon_menu_entries(uint32_t first_command);
// Runs CONFIGURE of the daemon with that menu command; 1 when it was called.
int configure_daemon(uint32_t menu_command);

// The list as it stands, for the frame's menu and the tests.
int daemon_count();
const daemon_record* daemon_at(int index);
