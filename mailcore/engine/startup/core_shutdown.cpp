#include <windows.h>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/config/ini_rewrite.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/startup/core_desktop.h"
#include "mailcore/engine/startup/core_main.h"
#include "mailcore/engine/startup/core_start.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/startup/run_markers.h"
#include "mailcore/engine/startup/startup_report.h"
#include "mailcore/engine/statistics/statistics_store.h"
#include "mailcore/store/content_control/cc_definition.h"
#include "mailcore/store/mailbox/mailbox_manager.h"
#include "mailcore/store/rules/rule_lists.h"

void core_shutdown() {
    static volatile LONG done;
    if (InterlockedExchange(&done, 1)) return;

    // No network wait holds the threads up: a silent peer (the alert
    // server, say) is let go at once instead of at its time-out.
    tcp_abandon_waits();
    // Let the poll in progress finish, so that no job is left half-routed.
    bool threads_ended = stop_core_threads(30000) != 0;
    if (!threads_ended && (core_threads_still_running() & 1)) {
        report_progress("warning: the poll in progress did not end within 30 s; %d job worker(s) still "
                        "routing - their jobs stay in the queue and are routed again at the next start",
                        running_job_workers());
        write_system_message_fmt(9200, 5, "Core: shut down while %d job(s) were still being routed; they are "
                                 "routed again at the next start.", running_job_workers());
    } else if (!threads_ended) {
        report_progress("warning: the alert check did not end within 30 s; the settings and users it may "
                        "still read are left in place");
        write_system_message(9200, 5, "Core: shut down while the alert check was still running.");
    }

    bool scheduled = scheduled_shutdown_requested();
    end_run_marker(scheduled);

    close_daemons();
    shutdown_protocol_modules();
    stats_shutdown();

    // The directory module (or the built-in user cache) goes before the
    // cached mailboxes; while a worker may still call it, it stays.
    if (threads_ended) unload_directory_module();
    // Likewise the mailboxes: a worker still running may hold one open (our
    // own lock file left behind is cleared by the next start's open).
    if (threads_ended) close_all_mailboxes();

    switch (save_main_ini()) {
    case 1:
        report_progress("TOLVANE.INI saved (previous copies kept as .BAK and .BK2)");
        break;
    case -1:
        report_progress("TOLVANE.INI could not be saved: the changed settings are lost, the file is as it was");
        break;
    }

    // The frame's windows keep their places for the next desktop start.
    const core_run_state& state = core_state();
    const core_desktop* desktop = current_core_desktop();
    if (desktop && desktop->save_window_positions && state.service_mode == SERVICE_MODE_NONE &&
        !state.windowless) {
        desktop->save_window_positions();
    }

    // What lives until the end is released before the report, so that a
    // clean run reports nothing and a real leak stands out. A core thread
    // that did not end may still use the jobs and the settings: they stay.
    if (threads_ended) {
        release_cc_definitions();
        free_rule_lists();
        queue_shutdown();
        release_core_config();
    }
    close_resource_file(main_resource_file());
    write_core_allocation_report(base_directory());
    report_progress(scheduled ? "scheduled shut-down complete (q32-ssu.run written)"
                              : "shut down (Q32.RUN removed)");
}
