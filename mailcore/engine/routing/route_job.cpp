/*
 * Takes one open job through the routing stages in a fixed order and stops at the first that
 * disposes of it. route_job builds a route_call on its stack; check_sender fills in the sender and
 * its class, which later stages and log lines read. A check stage returns 1 after it has deleted
 * or requeued the job, and from then on the job must not be touched; 0 lets the next stage run. A
 * job that passes them all goes to route_recipients, then to finish_outgoing, and is left open for
 * the caller.
 */
#include "mailcore/engine/routing/route_job.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/routing/route_call.h"
#include "mailcore/engine/routing/routing_hooks.h"
#include "mailcore/engine/routing/stage_locks.h"

namespace {

constexpr const char* MISSING_SENDER = "Job has invalid or missing sender information.";
constexpr const char* INVALID_SENDER = "Job has invalid or illegal from address.";

// Stand-in while no address parser is installed: the text inside "<>",
// else its first word.
int plain_address(char* out, const char* text, int size) {
    const char* open = std::strchr(text, '<');
    const char* close = open ? std::strchr(open, '>') : nullptr;
    // "Ann <ann@site> x" gives "ann@site": close - open - 1 is 8 characters, copied from open + 1.
    // A "<" without a ">" after it falls through to the first-word rule.
    if (open && close) {
        std::snprintf(out, size, "%.*s", static_cast<int>(close - open - 1), open + 1);
    } else {
        while (*text == ' ' || *text == '\t') ++text;
        int n = static_cast<int>(std::strcspn(text, " \t\r\n"));
        std::snprintf(out, size, "%.*s", n, text);
    }
    // "<>" yields an empty string and so counts as a failure.
    return out[0] != '\0';
}

// Leaves out empty on failure, so callers need to test only out[0]; whatever a failed hook wrote
// is discarded.
void bare_address(char* out, const char* text, int size) {
    const routing_hooks& hooks = current_routing_hooks();
    out[0] = '\0';
    if (hooks.extract_address ? !hooks.extract_address(out, text, size)
                              : !plain_address(out, text, size)) {
        out[0] = '\0';
    }
}

// The sender text reduced to its address: after its first colon, blanks
// skipped.
void sender_from(char* out, const char* text) {
    const char* colon = std::strchr(text, ':');
    const char* start = colon ? colon + 1 : text;
    while (*start == ' ' || *start == '\t') ++start;
    bare_address(out, start, ROUTE_SENDER_SIZE);
}

// Changes call->sender only if the hook delivered a value. The first rewind starts the search at
// the top of the message, the second hides the move from whoever reads next.
void header_sender(route_call* call, const char* name) {
    const routing_hooks& hooks = current_routing_hooks();
    if (!hooks.find_job_header) return;
    char value[ROUTE_SENDER_SIZE];
    value[0] = '\0';
    rewind_job(call->job, 2);
    hooks.find_job_header(call->job, name, value, sizeof value);
    rewind_job(call->job, 2);
    if (value[0]) sender_from(call->sender, value);
}

void kill_job(route_call* call, const char* console_text, const char* log_text) {
    route_print(call, "   * %s.\n", console_text);
    // The log entry takes the job, so it has to be written before delete_job.
    write_log_entry('E', call->sender[0] ? call->sender : nullptr, log_text, call->job);
    delete_job(call->job);
}

// Stage A. 1 when the job has left routing.
int check_sender(route_call* call) {
    stage_lock lock(STAGE_SENDER);
    const core_run_settings& settings = current_core_run_settings();
    const routing_hooks& hooks = current_routing_hooks();
    job_info info{};
    get_job_info(call->job, &info);
    std::snprintf(call->job_id, sizeof call->job_id, "%s", info.job_id);
    if (info.sender && info.sender[0]) {
        sender_from(call->sender, info.sender);
        // The null sender of notices and bounces ("<>", with or without a
        // name) is a sender too: its mail must not fail for want of one.
        if (!call->sender[0] && std::strstr(info.sender, "<>")) std::snprintf(call->sender, ROUTE_SENDER_SIZE, "<>");
    } else {
        header_sender(call, "FROM");
    }
    // Also reached when the job did carry a sender text but no address could be taken from it.
    if (!call->sender[0]) header_sender(call, "SENDER");
    if (!call->sender[0]) {
        core_counter(CTR_INVALID_FROM);
        route_print(call, "Job %s: %s\n", call->job_id, MISSING_SENDER);
        // With gullible set the job goes on with an empty sender and sender_class still 0, which
        // route_recipients counts as off-server.
        if (!settings.gullible) {
            append_job_diagnostic(call->job, 2, MISSING_SENDER);
            requeue_job(call->job, 1);
            return 1;
        }
    } else {
        call->sender_class = hooks.classify_address
            ? hooks.classify_address(call->sender, call->sender_user, call->sender_host)
            : 0;
        // -255 is the transient answer, as it is for recipients. It has to be tested before the
        // general negative case, which would treat the sender as invalid.
        if (call->sender_class == -255) {
            requeue_job(call->job, 0);
            return 1;
        }
        if (call->sender_class < 0) {
            route_print(call, "Job %s: sender address '%s' is invalid\n", call->job_id,
                        call->sender);
            if (!settings.gullible) {
                core_counter(CTR_INVALID_LOCAL_SENDER);
                append_job_diagnostic(call->job, 2, INVALID_SENDER);
                requeue_job(call->job, 1);
                return 1;
            }
        } else {
            route_print(call, "Job %s: from %.50s (%s)\n", call->job_id, call->sender,
                        call->sender_class ? "local" : "non-local");
        }
    }
    if (hooks.run_global_daemons) {
        rewind_job(call->job, 3);
        int verdict = hooks.run_global_daemons(call->job);
        if (verdict == 1) {
            core_counter(CTR_KILLED_BY_DAEMONS);
            kill_job(call, "Job killed by Daemon", "Job killed by Daemon");
            return 1;
        }
        if (verdict >= 2) {
            // A result above 2 has no meaning of its own; deferring keeps the
            // job rather than passing a message a daemon objected to.
            core_counter(CTR_DEFERRED_BY_DAEMONS);
            append_job_diagnostic(call->job, 2, "Deferred by Daemon.");
            requeue_job(call->job, 0);
            return 1;
        }
    }
    return 0;
}

// Stages B and E.
int policy_stage(route_call* call, int phase) {
    stage_lock lock(phase ? STAGE_PREFILTER : STAGE_POSTFILTER);
    const routing_hooks& hooks = current_routing_hooks();
    rewind_job(call->job, 3);
    // The flag is set after the post-filter pass alone, so a job that arrives with it skips both
    // passes, while one deferred by the rules in between has not earned it yet.
    if (get_job_flags(call->job) & JF_POLICIES_DONE) return 0;
    if (!hooks.policy_tasks_exist || !hooks.run_policy_tasks || !hooks.policy_tasks_exist()) {
        return 0;
    }
    if (hooks.run_policy_tasks(call->job, phase) < 0) {
        const char* text =
            phase ? "Job killed by policy pre-exception" : "Job killed by policy post-exception";
        kill_job(call, text, text);
        return 1;
    }
    if (!phase) set_job_flags(call->job, get_job_flags(call->job) | JF_POLICIES_DONE);
    return 0;
}

int content_stage(route_call* call) {
    stage_lock lock(STAGE_CONTENT);
    const routing_hooks& hooks = current_routing_hooks();
    rewind_job(call->job, 3);
    if (hooks.apply_content_control && hooks.apply_content_control(call->job) == 1) {
        core_counter(CTR_UCC_KILLED);
        kill_job(call, "Job killed by global spam processor", "Job killed by global spam processor");
        return 1;
    }
    return 0;
}

int rules_stage(route_call* call) {
    stage_lock lock(STAGE_RULES);
    const routing_hooks& hooks = current_routing_hooks();
    rewind_job(call->job, 3);
    int verdict = hooks.run_global_rules ? hooks.run_global_rules(call->job) : 0;
    if (verdict < 0) {
        // A mailing list the rules look at was busy: the job waits and
        // passes the rules again later, nothing of it is lost.
        route_print(call, "   * Filtering rules could not read a busy mailing list - job deferred.\n");
        append_job_diagnostic(call->job, 2, "Deferred by filtering rule: a mailing list was busy.");
        requeue_job(call->job, 0);
        return 1;
    }
    if (verdict != 0) {
        kill_job(call, "Job killed by filtering rule", "Job killed by filtering rule");
        return 1;
    }
    return 0;
}

}  // namespace

void route_print(route_call* call, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (call->console) {
        static_cast<output_block*>(call->console)->add(text);
    } else {
        // Passed as an argument because the finished text may hold a % that came from an address.
        core_output("%s", text);
    }
}

int route_job(job_record* job, void* console) {
    // A null job is answered like one that routing has closed, so the caller has nothing left to
    // close.
    if (!job) return 1;
    route_call call{};
    call.job = job;
    call.console = console;
    // -1 makes message_loops count on its first call; the zero left by call{} would pass for a
    // finished count.
    call.received_lines = -1;
    dlist_init(&call.outgoing_blocks, sizeof(outgoing_recipient), LIST_COPY_INLINE, 0);
    // The || chain stops at the first nonzero stage, which keeps later stages off a job already
    // deleted or requeued. Policy phase 1 precedes content control and the rules, phase 0 follows
    // them.
    int left = check_sender(&call) || policy_stage(&call, 1) || content_stage(&call) ||
               rules_stage(&call) || policy_stage(&call, 0);
    if (!left) {
        route_recipients(&call);
        finish_outgoing(&call);
    }
    // Must come after finish_outgoing, which still walks this list; it is also reached when a
    // stage has ended routing.
    dlist_clear(&call.outgoing_blocks);
    return left ? 1 : 0;
}
