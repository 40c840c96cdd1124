// Stage G: the confirmation notice and the outgoing job.
#include "mailcore/engine/routing/outgoing_job.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/routing/routing_hooks.h"
#include "mailcore/engine/routing/stage_locks.h"

namespace {

constexpr int COPY_LINE_SIZE = 8192;
constexpr alloc_id ALLOC_ROUTE_LINE = 9222;

volatile LONG message_id_counter = 0;

bool starts_nocase(const char* line, const char* head) {
    return strncasecmp(line, head, std::strlen(head)) == 0;
}

bool header_end(const char* line) {
    return (line[0] == '\r' && line[1] == '\n' && !line[2]) || line[0] == '\n';
}

// "Thu, 17 Dec 2026 02:43:09 +0100" in local time.
void received_date(char* out, int size) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME local;
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone;
    DWORD mode = GetTimeZoneInformation(&zone);
    // Bias is the number of minutes to add to local time to reach UTC, so its sign is the reverse
    // of the printed offset. A bias of -60 prints +0100; with a daylight bias of -60 in force the
    // sum is -120 and prints +0200.
    LONG bias = zone.Bias + (mode == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);
    LONG offset = -bias;
    char sign = offset < 0 ? '-' : '+';
    // The sign is taken first so that division and remainder work on a positive number: a bias of
    // 210 becomes offset -210, then '-' with 210 / 60 = 3 and 210 % 60 = 30, printed as -0330.
    if (offset < 0) offset = -offset;
    std::snprintf(out, size, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.wDayOfWeek],
                  local.wDay, months[local.wMonth - 1], local.wYear, local.wHour, local.wMinute,
                  local.wSecond, sign, offset / 60, offset % 60);
}

// The id joins the tick count, the clock time and a counter in hexadecimal, with myname after the
// @. Ids made within the same tick and second still differ by the counter, of which the low 16
// bits are printed: the first is 0001, and FFFF is followed by 0000.
void write_message_id(job_record* outgoing, const char* myname) {
    char line[256];
    std::snprintf(line, sizeof line, "Message-ID: <%lX.%X.%04X@%s>\r\n",
                  static_cast<unsigned long>(GetTickCount()),
                  static_cast<unsigned>(std::time(nullptr)),
                  static_cast<unsigned>(InterlockedIncrement(&message_id_counter) & 0xFFFF),
                  myname);
    append_job_data_line(outgoing, line);
}

// The Received line, then the routed message without its Return-Path lines
// and with a Message-ID when it had none. 0 when a write failed.
int copy_message(route_call* call) {
    const core_run_settings& settings = current_core_run_settings();
    char date[64], first[512];
    received_date(date, sizeof date);
    std::snprintf(first, sizeof first, "Received: from %s by %s (%s); %s\r\n", "spooler",
                  settings.myname, "Tolvane/32 v1.0", date);
    if (!append_job_data_line(call->outgoing, first)) return 0;
    char* line = static_cast<char*>(tracked_malloc(COPY_LINE_SIZE, ALLOC_ROUTE_LINE));
    if (!line) return 0;
    rewind_job(call->job, 2);
    // By length, in pieces: a NUL byte is copied like any other, and a long
    // line is never held whole.
    bool in_header = true, has_id = false, ok = true, line_start = true, dropping = false;
    int n;
    while (ok && (n = read_job_data_piece(call->job, line, COPY_LINE_SIZE)) >= 0) {
        // Whether this piece begins a line depends on how the previous one ended, so the old value
        // is saved before line_start is updated for the next round.
        bool starts = line_start;
        line_start = n > 0 && line[n - 1] == '\n';
        if (in_header && starts) {
            // dropping changes only where a header line begins. The later pieces of a Return-Path
            // line longer than the buffer therefore stay dropped as well.
            dropping = false;
            if (header_end(line)) {
                in_header = false;
                // The blank line itself is appended further down, so an id written here still
                // lands inside the header.
                if (!has_id) write_message_id(call->outgoing, settings.myname);
            } else if (starts_nocase(line, "RETURN-PATH:")) {
                dropping = true;
            } else if (starts_nocase(line, "MESSAGE-ID")) {
                has_id = true;
            }
        }
        if (dropping) continue;
        ok = append_job_data(call->outgoing, line, n) != 0;
    }
    // A message that is all header still leaves with an id.
    if (ok && in_header && !has_id) write_message_id(call->outgoing, settings.myname);
    tracked_free(line);
    rewind_job(call->job, 2);
    return ok;
}

// The carried recipients of the routed job become complete; the log and the
// counter tell what left the server.
void settle_carried(route_call* call) {
    for (list_node* n = call->outgoing_blocks.first; n; n = n->next) {
        auto* carried = static_cast<outgoing_recipient*>(dlist_element(&call->outgoing_blocks, n));
        if (!seek_job_file(call->job, carried->block, 1)) continue;
        set_recipient_state(call->job, RCPT_COMPLETE, nullptr);
        write_log_entry('O', call->sender, carried->address, call->job);
        core_counter(CTR_ROUTED_OFF_SERVER);
    }
}

void send_confirmations(route_call* call) {
    if (!call->confirm_list) return;
    // Closing flushes the list to disk before the hook is given its path.
    std::fclose(call->confirm_list);
    call->confirm_list = nullptr;
    const routing_hooks& hooks = current_routing_hooks();
    if (current_core_run_settings().confirmfile[0] && hooks.send_confirmation) {
        hooks.send_confirmation(call->job, call->sender, call->sender_class, call->confirm_path,
                                call->console);
    }
    // The list is temporary: it goes even when no confirmation file is configured or no hook is
    // installed.
    DeleteFileA(call->confirm_path);
}

}  // namespace

int start_outgoing_job(route_call* call) {
    call->outgoing = create_job_basic(QUEUE_OUTGOING, call->sender, nullptr);
    if (!call->outgoing) return 0;
    route_print(call, "   Created outgoing job with ID %.8s\n", call->outgoing->control_name);
    return 1;
}

void note_outgoing_recipient(route_call* call, const char* address) {
    outgoing_recipient carried{};
    // Must run while the routed job still stands at this recipient, because the position read here
    // is where its state is written later.
    carried.block = get_job_file_position(call->job, 1);
    std::snprintf(carried.address, sizeof carried.address, "%s", address);
    dlist_append(&call->outgoing_blocks, &carried, ALLOC_ROUTE_BLOCKS);
}

bool message_loops(route_call* call) {
    // Counted once per route_job call, which presets -1; later recipients reuse the number.
    if (call->received_lines < 0) {
        call->received_lines = 0;
        char* line = static_cast<char*>(tracked_malloc(COPY_LINE_SIZE, ALLOC_ROUTE_LINE));
        if (line) {
            rewind_job(call->job, 2);
            bool line_start = true;
            int n;
            while ((n = read_job_data_piece(call->job, line, COPY_LINE_SIZE)) >= 0) {
                bool starts = line_start;
                line_start = n > 0 && line[n - 1] == '\n';
                // Later pieces of a long line must not be tested, or a "Received:" in the middle
                // of a line could count.
                if (!starts) continue;
                if (header_end(line)) break;
                if (starts_nocase(line, "RECEIVED:")) call->received_lines++;
            }
            rewind_job(call->job, 2);
            tracked_free(line);
        }
    }
    // With maxhops at 20, twenty lines still pass and the twenty-first makes a loop.
    bool loops = call->received_lines > current_core_run_settings().maxhops;
    if (loops && !call->loop_counted) {
        call->loop_counted = true;
        core_counter(CTR_TOO_MANY_HOPS);
    }
    return loops;
}

void finish_outgoing(route_call* call) {
    stage_lock lock(STAGE_OUTGOING);
    // Comes before the test for an outgoing job, since a job with only local recipients can have
    // confirmations too.
    send_confirmations(call);
    if (!call->outgoing) return;
    job_record* outgoing = call->outgoing;
    int copied = copy_message(call);
    call->outgoing = nullptr;
    if (!copied) {
        // Its recipients stay ready in the routed job and are tried again.
        route_print(call, "   * Error creating outgoing SMTP job.\n");
        requeue_job(outgoing, 1);
        return;
    }
    rewind_job(outgoing, 3);
    const routing_hooks& hooks = current_routing_hooks();
    // Without a hook the verdict is 0 and the job goes out. A negative verdict is turned into 0
    // below; any other nonzero value deletes the job.
    int verdict = hooks.run_outgoing_rules ? hooks.run_outgoing_rules(outgoing) : 0;
    if (verdict < 0) {
        // The rules could not read a busy mailing list. The routed job's
        // recipients are settled already, so the job goes out as it is
        // rather than being lost.
        route_print(call, "   * Outgoing job %.8s: filtering rules skipped, a mailing list was busy.\n",
                    outgoing->control_name);
        verdict = 0;
    }
    if (verdict != 0) {
        route_print(call, "   * Outgoing job %.8s killed by filtering rule.\n",
                    outgoing->control_name);
        delete_job(outgoing);
        // Marked complete although nothing was sent, so that the routed job does not offer them
        // again. Unlike settle_carried, this writes no log entry and raises no counter.
        for (list_node* n = call->outgoing_blocks.first; n; n = n->next) {
            auto* carried = static_cast<outgoing_recipient*>(dlist_element(&call->outgoing_blocks, n));
            if (seek_job_file(call->job, carried->block, 1)) {
                set_recipient_state(call->job, RCPT_COMPLETE, nullptr);
            }
        }
        return;
    }
    // Recipients are settled only after close_job succeeds; if it fails, they keep their state in
    // the routed job.
    if (close_job(outgoing)) {
        release_job(outgoing);
        settle_carried(call);
    } else {
        release_job(outgoing);
    }
}
