#include <windows.h>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/config/ini_rewrite.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/startup/core_start.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/startup/run_markers.h"
#include "mailcore/engine/startup/startup_report.h"
#include "mailcore/store/mailbox/mailbox_manager.h"

void core_shutdown() {
    static volatile LONG done;
    if (InterlockedExchange(&done, 1)) return;

    // Let the poll in progress finish, so that no job is left half-routed.
    bool threads_ended = stop_core_threads(30000) != 0;

    bool scheduled = scheduled_shutdown_requested();
    end_run_marker(scheduled);

    close_daemons();
    // Protocol modules, the statistics hook, the directory module and rule
    // lists close here, in that order, as their units join the engine.
    close_all_mailboxes();

    switch (save_main_ini()) {
    case 1:
        report_progress("TOLVANE.INI saved (previous copies kept as .BAK and .BK2)");
        break;
    case -1:
        report_progress("TOLVANE.INI could not be saved: the changed settings are lost, the file is as it was");
        break;
    }

    // Window positions are saved here when there is a frame.

    // What lives until the end is released before the report, so that a
    // clean run reports nothing and a real leak stands out. A core thread
    // that did not end may still use the jobs and the settings: they stay.
    if (threads_ended) {
        queue_shutdown();
        release_core_config();
    }
    close_resource_file(main_resource_file());
    write_core_allocation_report(base_directory());
    report_progress(scheduled ? "scheduled shut-down complete (q32-ssu.run written)"
                              : "shut down (Q32.RUN removed)");
}
