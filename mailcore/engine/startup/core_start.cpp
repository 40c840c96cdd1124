#include "mailcore/engine/startup/core_start.h"

#include <time.h>

#include "mailcore/engine/config/config_hooks.h"
#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/config/config_loader.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/network/winsock_library.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/poll/core_road.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/startup_report.h"
#include "mailcore/store/content_control/cc_definition.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/rules/rule_lists.h"
#include "mailcore/store/mailbox/mailbox_manager.h"
#include "mailcore/store/robot/robot_settings.h"
#include "mailcore/store/version_file/version_file.h"

int core_start() {
    // Queue dates are kept in local time as the clock shows it; the run-time
    // library must not shift them.
    _timezone = 0;
    _daylight = 0;

    core_config_hooks hooks = current_core_config_hooks();
    hooks.load_daemons = load_daemons;
    hooks.mailbox_cache_setting = mailbox_cache_setting;
    hooks.read_robot_settings = read_robot_settings;
    hooks.write_robot_settings = write_robot_settings;
    set_core_config_hooks(hooks);
    // The statistics exist before anything that counts, modules included.
    create_core_statistics();
    if (!start_mailbox_reaper()) {
        report_failure("Fatal error: unable to start the mailbox reaper thread.");
        return 0;
    }
    if (!load_core_config()) return 0;
    apply_core_config();
    connect_core_road();
    if (const char* missing = road_hook_missing()) {
        report_failure("Fatal error: the start-up left %s unconnected; mail for it would wait until it expired.",
                       missing);
        return 0;
    }
    report_progress("configuration read from %s\\TOLVANE.INI", base_directory());
    // Users come from the directory-service module, or, without one (or
    // with -N), from the built-in database, read once into its cache. Both
    // need the domains and the mailbox template just read.
    load_directory_module(core_state().standalone);
    if (directory_standalone()) {
        report_progress("users: built-in database%s", core_state().standalone ? " (-N)" : "");
    } else {
        report_progress("users: directory-service module loaded");
    }

    lists_startup();
    report_progress("mailing lists: %d loaded", static_cast<int>(count_lists(0)));
    // The network layer: Winsock is found now and loaded by its first user.
    if (!tcp_init()) report_progress("network: not available (TOLVANE32 or no WSOCK32.DLL)");
    // The version file's upgrades work on the lists just loaded; one that is
    // refused ends the start.
    if (!read_version_file()) {
        report_failure("Fatal error: the data upgrade at start-up was refused.");
        return 0;
    }
    load_rule_files();
    load_cc_definitions(nullptr);
    if (int count = cc_definition_list()->count) report_progress("content control: %d definition(s)", count);

    const char* queue = current_queue_settings().directory;
    if (path_kind(queue) != 2) {
        report_progress("warning: queue directory \"%s\" does not exist", queue);
    }
    // Half-taken submissions are settled while the unfinished jobs they
    // belong to are still there to tell.
    int restored = recover_all_submissions();
    if (restored) report_progress("%d submission file(s) put back after an interrupted run", restored);
    // The waiting jobs are read while new mail already moves.
    int jobs = queue_startup_in_background();
    report_progress("queue %s: %d job(s) waiting, loaded in the background", queue, jobs);
    if (!start_core_threads()) {
        report_failure("Fatal error: unable to start the core thread.");
        return 0;
    }
    return 1;
}
