// Stage F: each ready recipient of the job, once per address.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/joblog/address_rewrite.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/routing/outgoing_job.h"
#include "mailcore/engine/routing/route_call.h"
#include "mailcore/engine/routing/routing_hooks.h"
#include "mailcore/engine/routing/stage_locks.h"
#include "common/text/case_fold.h"

namespace {

constexpr int MAX_ALIAS_STEPS = 5;
constexpr int DELIVERY_ERROR_SIZE = 256;

// Remembers kind + text (case folded); true when it was already there.
bool already_handled(route_call* call, char kind, const char* text, const char* host = nullptr) {
    // The kind letter keeps the entries apart in one set: 'A' for an address as given, 'R' for one
    // after rewriting, 'L' for the user and host of a local target. Kind 'L' with user bob and
    // host site gives the key LBOB@SITE.
    std::string key(1, kind);
    for (const char* p = text; *p; ++p) key += static_cast<char>(upcase_char_ext(static_cast<unsigned char>(*p)));
    if (host) {
        key += '@';
        for (const char* p = host; *p; ++p) key += static_cast<char>(upcase_char_ext(static_cast<unsigned char>(*p)));
    }
    return !call->handled.insert(std::move(key)).second;
}

void fail_recipient(route_call* call, const char* diagnostic) {
    set_recipient_state(call->job, RCPT_FAILED, nullptr);
    append_job_diagnostic(call->job, 1, diagnostic);
}

// Creates the list on the first confirmed delivery and leaves it open in the call;
// send_confirmations in outgoing_job.cpp closes and deletes it. If the list cannot be opened, the
// address goes unlisted and the delivery still stands.
void add_confirmation(route_call* call, const char* address) {
    if (!call->confirm_list) {
        char directory[MAX_PATH];
        GetTempPathA(sizeof directory, directory);
        // A unique number of 0 makes Windows pick a name and create the file, so fopen then opens
        // an existing empty one.
        if (!GetTempFileNameA(directory, "MCF", 0, call->confirm_path)) return;
        call->confirm_list = std::fopen(call->confirm_path, "w");
        if (!call->confirm_list) return;
    }
    std::fprintf(call->confirm_list, "   %s\n", address);
}

// Aliases of a non-local address followed to the end; 0 when the chain is
// still going after MAX_ALIAS_STEPS (a loop, in practice).
int follow_aliases(char* address) {
    const routing_hooks& hooks = current_routing_hooks();
    if (!hooks.lookup_alias) return 1;
    char value[ROUTE_ADDRESS_SIZE];
    for (int step = 0; step < MAX_ALIAS_STEPS; ++step) {
        value[0] = '\0';
        // A miss or an empty value ends the chain with the last address found. Four replacements
        // pass, because the fifth lookup then misses; a fifth replacement runs out of the loop and
        // returns 0.
        if (hooks.lookup_alias(value, address) != 1 || !value[0]) return 1;
        std::snprintf(address, ROUTE_ADDRESS_SIZE, "%s", value);
    }
    return 0;
}

void route_non_local(route_call* call, char* address) {
    const routing_hooks& hooks = current_routing_hooks();
    if (address[0] != '@') {
        char bare[ROUTE_ADDRESS_SIZE];
        bare[0] = '\0';
        if (hooks.extract_address && hooks.extract_address(bare, address, sizeof bare)) {
            std::snprintf(address, ROUTE_ADDRESS_SIZE, "%s", bare);
        }
    }
    // follow_aliases overwrites address, so the form before aliasing is kept for the error texts.
    char original[ROUTE_ADDRESS_SIZE];
    std::snprintf(original, sizeof original, "%s", address);
    if (!follow_aliases(address)) {
        // Failing the recipient tells the sender; leaving it ready would
        // only retry the same loop until the job expires.
        char text[ROUTE_ADDRESS_SIZE + 96];
        std::snprintf(text, sizeof text, "Message loop detected - alias recursion resolving %.200s",
                      original);
        route_print(call, "   * Alias recursion error resolving %.30s\n", original);
        fail_recipient(call, text);
        write_log_entry('E', original, "Message loop detected (alias recursion)", call->job);
        core_counter(CTR_UNDELIVERABLE_LOCAL);
        return;
    }
    // Tested before the outgoing job is opened, so a looping message is not given one.
    if (message_loops(call)) {
        route_print(call, "   * %s\n", LOOP_DETECTED_TEXT);
        fail_recipient(call, LOOP_DETECTED_TEXT);
        write_log_entry('E', address, LOOP_DETECTED_TEXT, call->job);
        return;
    }
    // The job is opened by the first recipient that gets this far and shared by the rest. When
    // that fails, the recipient's state is not touched and the next one tries again.
    if (!call->outgoing && !start_outgoing_job(call)) {
        route_print(call, "   * Error creating outgoing SMTP job.\n");
        return;
    }
    // Rewriting comes before the duplicate check so that two addresses that rewrite to the same
    // one are carried once.
    rewrite_address(address, ROUTE_ADDRESS_SIZE);
    if (already_handled(call, 'R', address)) {
        // Another spelling of an address this job already carries.
        set_recipient_state(call->job, RCPT_COMPLETE, nullptr);
        return;
    }
    if (add_job_recipient(call->outgoing, address)) {
        route_print(call, "   To: %.50s (non-local) -OK\n", address);
        // Marked complete only once the outgoing job is safely in the queue.
        note_outgoing_recipient(call, address);
    } else {
        route_print(call, "   * To: %.50s (non-local) - ** FAILED **\n", address);
        write_system_message_fmt(9200, 5, "Core: critical error updating job %s.", call->job_id);
        write_log_entry('E', address, "Critical error updating job", call->job);
    }
}

void route_local(route_call* call, const char* user, const char* host, const char* job_address,
                 const char* envelope, int32_t block) {
    const routing_hooks& hooks = current_routing_hooks();
    char error[DELIVERY_ERROR_SIZE] = {};
    // -2 means deferred and is the default: without a delivery hook the recipient stays ready with
    // a diagnostic instead of failing.
    int result = -2;
    if (hooks.deliver_local_or_group) {
        result = hooks.deliver_local_or_group(call->job, user, host, error, job_address, envelope,
                                              call->console);
    } else {
        std::snprintf(error, sizeof error, "Local delivery is not available.");
    }
    // Delivery may have read the control file elsewhere: come back to this
    // recipient's block before its state is written.
    seek_job_file(call->job, block, 1);
    const char* suffix = "";
    if (result == -2) {
        if (error[0]) append_job_diagnostic(call->job, 1, error);
        set_recipient_state(call->job, RCPT_READY, nullptr);
        core_counter(CTR_LOCAL_DEFERRED);
        route_print(call, "   To: %.40s (local)\n   * Transient error - job deferred for later processing.\n", job_address);
        return;
    }
    if (result < 0) {
        char text[ROUTE_ADDRESS_SIZE + DELIVERY_ERROR_SIZE + 8];
        std::snprintf(text, sizeof text, "%s: %s", job_address, error);
        fail_recipient(call, text);
        route_print(call, "   To: %.40s (local)\n   * Delivery failed - '%s'.\n", job_address, error);
        write_log_entry('E', user, error, call->job);
        core_counter(CTR_UNDELIVERABLE_LOCAL);
        return;
    }
    set_recipient_state(call->job, RCPT_COMPLETE, nullptr);
    // From 0 up the message was accepted. The bits are tested in the order 1, 2, 4 and the first
    // one found picks the suffix, so a result of 3 reads "Delivery confirmed" and enters the
    // confirmation list. CTR_DELIVERED_LOCALLY rises for 0 and for bit 1, not for 2 or 4 alone.
    if (result == 0) {
        core_counter(CTR_DELIVERED_LOCALLY);
        suffix = " -OK";
    } else if (result & 1) {
        core_counter(CTR_CONFIRMATIONS);
        core_counter(CTR_DELIVERED_LOCALLY);
        suffix = " -OK (Delivery confirmed)";
        add_confirmation(call, job_address);
    } else if (result & 2) {
        suffix = " -OK (Anonymous delivery)";
    } else if (result & 4) {
        suffix = " -OK (Duplicate of previously-delivered message, suppressed)";
    }
    route_print(call, "   To: %.40s (local)%s\n", job_address, suffix);
    // Bit 2 is tested by itself here, so the sender stays out of the entry even when bit 1 picked
    // the suffix.
    write_log_entry('I', (result & 2) ? "(Anonymous)" : call->sender, user, call->job);
    if (result & 2) core_counter(CTR_ANONYMOUS);
}

}  // namespace

void route_recipients(route_call* call) {
    stage_lock lock(STAGE_RECIPIENTS);
    const core_run_settings& settings = current_core_run_settings();
    const routing_hooks& hooks = current_routing_hooks();
    // Class 0 and a negative class let through by the gullible setting both count as off-server.
    core_counter(call->sender_class > 0 ? CTR_LOCAL_SENDERS : CTR_OFF_SERVER_SENDERS);
    job_info info{};
    get_job_info(call->job, &info);
    // Sending is counted per user for local senders alone, and only with bit 0x08 of statflags
    // set. A user part that begins with "VERP.", in upper or lower case, is left out.
    if (call->sender_class > 0 && (settings.statflags & 0x08) && hooks.count_user_sending &&
        strncasecmp(call->sender_user, "VERP.", 5) != 0) {
        hooks.count_user_sending(call->sender_user[0] ? call->sender_user : "<MailSystem>",
                                 info.message_size);
    }
    rewind_job(call->job, 1);
    while (const char* next = next_job_recipient(call->job, 1, &info)) {
        // Catches a repeated address before it is classified, so the hooks are not asked about it
        // twice.
        if (already_handled(call, 'A', next)) {
            set_recipient_state(call->job, RCPT_COMPLETE, nullptr);
            continue;
        }
        // The copy below holds 767 characters and a NUL, so 767 is the longest address that goes
        // on and 768 is refused.
        if (std::strlen(next) >= static_cast<size_t>(ROUTE_ADDRESS_SIZE)) {
            // Cut short it would name some other mailbox.
            char text[96];
            std::snprintf(text, sizeof text, "Address of %u characters is too long.",
                          static_cast<unsigned>(std::strlen(next)));
            fail_recipient(call, text);
            core_counter(CTR_UNDELIVERABLE_LOCAL);
            route_print(call, "   * Recipient %.40s... refused: %s\n", next, text);
            write_log_entry('E', call->sender, text, call->job);
            continue;
        }
        char address[ROUTE_ADDRESS_SIZE];
        std::snprintf(address, sizeof address, "%s", next);
        // Taken before delivery can move the file; route_local seeks back to this position to
        // write the state.
        int32_t block = get_job_file_position(call->job, 1);
        char user[ROUTE_USER_SIZE] = {}, host[ROUTE_HOST_SIZE] = {};
        // 0 and 2 go to the outgoing job, 1 is a local target, -255 is a transient failure, and
        // every other value means an unknown user. Without a hook every recipient is treated as
        // non-local.
        int kind = hooks.classify_address ? hooks.classify_address(address, user, host) : 0;
        if (kind == 0 || kind == 2) {
            route_non_local(call, address);
        } else if (kind == 1) {
            // Two different addresses can resolve to one user and host. The 'A' key cannot see
            // that, so this second key keeps the target from being reached twice.
            if (already_handled(call, 'L', user, host)) {
                // Another spelling of a target this job has already reached.
                set_recipient_state(call->job, RCPT_COMPLETE, nullptr);
                continue;
            }
            route_local(call, user, host, address, address, block);
        } else if (kind == -255) {
            route_print(call, "   * To: %.30s [transient failure - deferred]\n", address);
            // Ready leaves the recipient for a later attempt, whereas the branch below fails it
            // for good.
            set_recipient_state(call->job, RCPT_READY, nullptr);
            core_counter(CTR_TRANSIENT_VALIDATION);
        } else {
            char text[ROUTE_ADDRESS_SIZE + 40];
            std::snprintf(text, sizeof text, "User %.50s not known at this site.", address);
            fail_recipient(call, text);
            core_counter(CTR_UNDELIVERABLE_LOCAL);
            core_counter(CTR_INVALID_LOCAL_RECIPIENT);
            route_print(call, "   * Recipient %.40s unknown\n", address);
            write_log_entry('E', call->sender, text, call->job);
        }
    }
}
