/*
 * Turns the loaded configuration into the core's run settings, then fills the routing, delivery
 * and poll hook tables with functions from the units around them. Where a unit's function does not
 * fit a hook's signature, a small adapter or a lambda without captures stands between them.
 * connect_core_road loads the settings first and installs each table in one call after filling a
 * local copy. road_hook_missing then reads the installed tables back, so it has an answer to give
 * only after connect_core_road has run.
 */
#include "mailcore/engine/poll/core_road.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/alias_file.h"
#include "mailcore/engine/alerts/alert_check.h"
#include "mailcore/engine/autoreply/autoreply.h"
#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/console/core_console.h"
#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/delivery/local_delivery.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/noticeboards/noticeboard.h"
#include "mailcore/engine/notify/send_notification.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/routing/routing_hooks.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/store/content_control/cc_engine.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_distribution.h"
#include "mailcore/store/lists/list_probes.h"
#include "mailcore/store/lists/membership_rewrite.h"
#include "mailcore/store/policies/policy_runner.h"
#include "mailcore/store/rules/rule_lists.h"
#include "mailcore/store/lists/verp_bounce.h"
#include "mailcore/store/robot/robot_process.h"

namespace {

constexpr alloc_id ALLOC_ROAD_LISTS = 9230;

// Cuts the text to size - 1 characters and ends it with a zero; a null text becomes an empty
// string. The size must be that of the whole target array, so callers pass sizeof the field.
void copy_text(char* out, int size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Passing the text as an argument to "%s" keeps percent signs in it, as in an address like
// user%host, from being read as formats.
void to_console(const char* text) { core_console_print("%s", text); }

// Adapts find_job_header, which returns a string object, to the hook's form, where the caller
// supplies the buffer. A value that does not fit is cut.
void header_of(job_record* job, const char* name, char* out, int size) {
    copy_text(out, size, find_job_header(job, name).c_str());
}

// Only reorders the arguments: the hook passes the job second, while write_log_entry takes it
// last.
void log_delivery(char kind, job_record* job, const char* who, const char* text) {
    write_log_entry(kind, who, text, job);
}

// Delivery lines join the job's block (see job_worker); they come without
// a line end.
void print_delivery(void* console, const char* text) {
    // The untyped pointer must be the worker's output_block or null; the cast below cannot check
    // it. With null the line goes out at once through core_output instead of waiting for the
    // block's flush.
    if (console) {
        auto* block = static_cast<output_block*>(console);
        block->add(text);
        block->add("\n");
    } else {
        core_output("%s\n", text);
    }
}

// Starts from the defaults, so a setting not copied here keeps its default value. The rewrite
// rules and secondary queues are linked lists in the configuration and are flattened into two
// temporary arrays for core_configure, which are freed as soon as it returns.
void settings_from_config() {
    const core_config& config = current_core_config();
    core_run_settings s = default_core_run_settings();
    copy_text(s.myname, sizeof s.myname, config.myname);
    copy_text(s.logfile, sizeof s.logfile, config.logfile);
    copy_text(s.bitnethost, sizeof s.bitnethost, config.bitnethost);
    copy_text(s.confirmfile, sizeof s.confirmfile, config.confirmfile);
    copy_text(s.alert_users, sizeof s.alert_users, config.alert_users);
    s.logwidth = config.logwidth;
    s.poll = config.poll;
    s.gullible = config.gullible;
    s.maxhops = config.maxhops;
    s.twopasses = config.twopasses;
    s.statflags = config.statflags;
    s.maint_hour = config.maint_hour;
    s.maint_min = config.maint_min;
    s.daily_exit = config.daily_exit;
    s.dsn_time[0] = config.dsn_time1;
    s.dsn_time[1] = config.dsn_time2;
    s.dsn_time[2] = config.dsn_time3;
    s.alert_flags = config.alert_flags;
    s.alert_interval = config.alert_interval;

    // One element more than the count is requested below, so an empty list still asks for a real
    // block and a null result can only mean that the allocation failed.
    int rule_count = config.rewrites.count, queue_count = config.secondary_queues.count;
    auto* rules = static_cast<rewrite_rule*>(
        tracked_calloc(static_cast<int>(sizeof(rewrite_rule)) * (rule_count + 1), ALLOC_ROAD_LISTS));
    auto* queues = static_cast<const char**>(
        tracked_calloc(static_cast<int>(sizeof(char*)) * (queue_count + 1), ALLOC_ROAD_LISTS));
    int i = 0;
    // The walk follows the links while the array was sized from count, so the two must agree. A
    // failed allocation skips the walk.
    for (list_node* n = config.rewrites.first; n && rules; n = n->next, ++i) {
        auto* entry = static_cast<const key_value_entry*>(dlist_element(&config.rewrites, n));
        copy_text(rules[i].key, sizeof rules[i].key, entry->key);
        copy_text(rules[i].value, sizeof rules[i].value, entry->value);
    }
    i = 0;
    for (list_node* n = config.secondary_queues.first; n && queues; n = n->next, ++i) {
        // Only the pointer is stored; the directory text stays in the configuration's entry, which
        // must live at least until core_configure returns.
        queues[i] = static_cast<const secondary_queue_entry*>(dlist_element(&config.secondary_queues, n))->directory;
    }
    // An array that could not be allocated goes in as null with a count of 0, so pointer and count
    // always agree.
    core_configure(s, rules, rules ? rule_count : 0, queues, queues ? queue_count : 0);
    tracked_free(rules);
    tracked_free(queues);
}

void mail_settings_from_config() { load_local_mail_settings(current_core_config()); }

// The reply comes from the address the message was sent to when that names
// this mailbox's user (or a public folder), else from user@MYNAME.
void autoreply_after_delivery(job_record* job, const char* user, const char* directory) {
    const char* recipient = job->recipient;
    const char* own = nullptr;
    if (recipient && *recipient && user) {
        size_t local = std::strcspn(recipient, "@%");
        // A backslash, slash or colon marks user as a folder path rather than a name, so the
        // recipient is then used without comparing the two.
        bool folder = std::strpbrk(user, "\\/:") != nullptr;
        if (folder || (std::strlen(user) == local && _strnicmp(recipient, user, local) == 0)) own = recipient;
    }
    send_autoreply(job, directory, user, own);
}

}  // namespace

// Can be run again with a changed configuration: the settings are rebuilt from the defaults and
// each table is installed afresh.
void connect_core_road() {
    settings_from_config();
    mail_settings_from_config();
    set_core_output_sink(to_console);

    // This table starts empty, so a routing hook not assigned below ends up null, whatever was
    // installed before.
    routing_hooks routing{};
    routing.classify_address = classify_address;
    routing.extract_address = extract_address;
    routing.lookup_alias = lookup_alias;
    routing.deliver_local_or_group = deliver_local_or_group;
    routing.find_job_header = header_of;
    routing.run_global_daemons = run_global_daemons;
    routing.count_user_sending = count_user_sending;
    routing.apply_content_control = apply_content_control;
    // The lambda fetches the configuration at each call instead of holding on to it. It cannot
    // capture anything, because only a lambda without captures converts to the plain function
    // pointer the table stores.
    routing.policy_tasks_exist = [] { return current_core_config().policy_tasks.count ? 1 : 0; };
    routing.run_policy_tasks = [](job_record* job, int phase) {
        return run_policy_tasks(job, &current_core_config().policy_tasks, phase);
    };
    // The hook passes only the job, so the adapters for the global and outgoing rules supply null
    // as the second argument.
    routing.run_global_rules = [](job_record* job) { return run_global_rules(job, nullptr); };
    routing.run_outgoing_rules = [](job_record* job) { return run_outgoing_rules(job, nullptr); };
    routing.send_confirmation = send_confirmation;
    set_routing_hooks(routing);

    // Unlike the routing table, this one starts from the installed hooks, so members not assigned
    // here keep their present value; the poll table below does the same.
    delivery_hooks delivery = current_delivery_hooks();
    delivery.write_log_entry = log_delivery;
    delivery.console_print = print_delivery;
    delivery.run_address_daemon = run_address_daemon;
    delivery.run_filter_rule_set = [](job_record* job, const char* rule_set) {
        return run_filter_rule_set(job, rule_set, nullptr);
    };
    delivery.deliver_to_noticeboard = deliver_to_noticeboard;
    delivery.send_autoreply = autoreply_after_delivery;
    delivery.handle_verp_bounce = handle_verp_bounce;
    delivery.distribute_to_list = distribute_to_list;
    delivery.robot_process = robot_process;
    set_delivery_hooks(delivery);

    core_poll_hooks poll = current_core_poll_hooks();
    poll.request_scheduled_shutdown = request_scheduled_shutdown;
    poll.run_alert_check = [] { check_alerts(); };
    // The hook takes no argument, so the adapter supplies a fixed 0.
    poll.network_available = [] { return network_available(0); };
    poll.directory_poll_begin = [] { directory_poll_begin(); };
    poll.directory_poll_end = directory_poll_end;
    // These steps run one after another on the core thread, called from daily_maintenance_due
    // before a poll, so no poll starts until the last of them has returned.
    poll.daily_maintenance = [] {
        age_out_kept_jobs();
        expire_list_members();
        send_list_probes_and_reports();
    };
    poll.send_delay_warning = send_delay_warning;
    poll.send_failure_notices = send_failure_notices;
    set_core_poll_hooks(poll);
}

// Copies whether each hook is set into a local table of names and walks it in order, so with
// several hooks null the one listed first is named. The returned name is a string literal and
// stays valid after the call.
const char* road_hook_missing() {
    const routing_hooks& r = current_routing_hooks();
    const delivery_hooks& d = current_delivery_hooks();
    const core_poll_hooks& p = current_core_poll_hooks();
    const struct {
        const char* name;
        bool set;
    } hooks[] = {
        {"routing.classify_address", r.classify_address != nullptr},
        {"routing.lookup_alias", r.lookup_alias != nullptr},
        {"routing.deliver_local_or_group", r.deliver_local_or_group != nullptr},
        {"routing.extract_address", r.extract_address != nullptr},
        {"routing.find_job_header", r.find_job_header != nullptr},
        {"routing.run_global_daemons", r.run_global_daemons != nullptr},
        {"routing.policy_tasks_exist", r.policy_tasks_exist != nullptr},
        {"routing.run_policy_tasks", r.run_policy_tasks != nullptr},
        {"routing.apply_content_control", r.apply_content_control != nullptr},
        {"routing.run_global_rules", r.run_global_rules != nullptr},
        {"routing.run_outgoing_rules", r.run_outgoing_rules != nullptr},
        {"routing.send_confirmation", r.send_confirmation != nullptr},
        {"routing.count_user_sending", r.count_user_sending != nullptr},
        {"delivery.robot_process", d.robot_process != nullptr},
        {"delivery.handle_verp_bounce", d.handle_verp_bounce != nullptr},
        {"delivery.distribute_to_list", d.distribute_to_list != nullptr},
        {"delivery.run_address_daemon", d.run_address_daemon != nullptr},
        {"delivery.run_filter_rule_set", d.run_filter_rule_set != nullptr},
        {"delivery.deliver_to_noticeboard", d.deliver_to_noticeboard != nullptr},
        {"delivery.send_autoreply", d.send_autoreply != nullptr},
        {"delivery.write_log_entry", d.write_log_entry != nullptr},
        {"delivery.console_print", d.console_print != nullptr},
        {"poll.network_available", p.network_available != nullptr},
        {"poll.directory_poll_begin", p.directory_poll_begin != nullptr},
        {"poll.directory_poll_end", p.directory_poll_end != nullptr},
        {"poll.send_delay_warning", p.send_delay_warning != nullptr},
        {"poll.send_failure_notices", p.send_failure_notices != nullptr},
        {"poll.daily_maintenance", p.daily_maintenance != nullptr},
        {"poll.request_scheduled_shutdown", p.request_scheduled_shutdown != nullptr},
        {"poll.run_alert_check", p.run_alert_check != nullptr},
    };
    // Every member of each table is listed above: a new member without an
    // entry here fails this check at compile time.
    static_assert(sizeof(routing_hooks) == 13 * sizeof(void*), "list every routing hook above");
    static_assert(sizeof(delivery_hooks) == 9 * sizeof(void*), "list every delivery hook above");
    // The size stands for the number of members, as each is one pointer: a ninth poll hook would
    // make the struct 72 bytes in a 64-bit build against the 64 expected here.
    static_assert(sizeof(core_poll_hooks) == 8 * sizeof(void*), "list every poll hook above");
    for (const auto& hook : hooks)
        if (!hook.set) return hook.name;
    return nullptr;
}
