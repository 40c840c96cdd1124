/*
 * Copies a message into a new queue job as resent mail. autoforward_job writes the trace lines,
 * copies the original piece by piece while counting its Received headers, and releases the job
 * unless a write failed or the count passes the hop limit. process_forward_file collects targets
 * from the user's file, makes one job for all of them and hands it to autoforward_job, so both
 * ways share the copying and the loop check.
 */
#include "mailcore/engine/delivery/forwarding.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/local_delivery.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"

namespace {

constexpr source_id kDeliverySource = 40;
constexpr const char* kLoopText = "Message loop detected - message discarded.";

bool append_line(job_record* job, const std::string& text) { return append_job_data_line(job, (text + "\r\n").c_str()) == 1; }

}  // namespace

int autoforward_job(job_record* job, job_record* forward_job, char* error_out, const char* user,
                    const char* forward_address) {
    const local_mail_settings& config = local_mail_config();
    // Without a given job the single recipient is forward_address. With one, the recipients are
    // already in it and forward_address is not read.
    if (!forward_job) {
        forward_job = create_job(QUEUE_CORE, job->sender ? job->sender : "", nullptr, 0);
        if (!forward_job || !add_job_recipient(forward_job, forward_address)) {
            // The job may exist although adding the recipient failed; it is still owned here and
            // has to be given up.
            if (forward_job) requeue_job(forward_job, 1);
            std::snprintf(error_out, kDeliveryErrorSize, "Failed during autoforwarding (user %.15s).",
                          user ? user : "");
            write_system_message_fmt(kDeliverySource, MSG_SIGNIFICANT, "Core: %s", error_out);
            return -1;
        }
    }
    char date[64], header[96];
    make_received_date(date, sizeof date);
    bool ok = true;
    // The Received and Resent-from lines both name the user's address, so they are left out
    // without a user. The lines after this block are written either way.
    if (user) {
        char text[512];
        // The line break followed by two blanks folds one header over two lines; append_line
        // supplies the final line end.
        std::snprintf(text, sizeof text, "Received: from %s by %s (%s)\r\n  for <%s@%s>;  %s", "spooler",
                      config.myname.c_str(), "Tolvane/32 v1.0", user, config.myname.c_str(), date);
        ok = append_line(forward_job, text);
        std::snprintf(text, sizeof text, "Resent-from: %s@%s", user, config.myname.c_str());
        ok = ok && append_line(forward_job, text);
    }
    make_date_header(header, sizeof header);
    // header already reads "Date: ...", so the prefix turns it into "Resent-Date: ...".
    ok = ok && append_line(forward_job, std::string("Resent-") + header) && append_line(forward_job, "X-Autoforward: 1");
    int received = 0;
    // A line can arrive in several pieces: starts lets a Received header count once, and ends adds
    // the line end after the last piece. Once a write fails, ok stays false and nothing more is
    // appended.
    for_each_message_piece(job, [&](const message_piece& piece) {
        if (piece.header && piece.starts && header_field_is(piece.text, "RECEIVED")) received++;
        ok = ok && append_job_data(forward_job, piece.text.data(), static_cast<int>(piece.text.size())) &&
             (!piece.ends || append_job_data(forward_job, "\r\n", 2));
        return ok;
    });
    // The Received line added above is not counted, since only the original's pieces are. With
    // maxhops 20, a message with 20 such headers passes and one with 21 is a loop.
    if (received > config.maxhops || !ok) {
        if (ok) {
            std::snprintf(error_out, kDeliveryErrorSize, "\n**** %s\n", kLoopText);
            if (auto log = current_delivery_hooks().write_log_entry) log('E', job, user ? user : "(Unknown)", kLoopText);
        }
        requeue_job(forward_job, 1);
        // A loop gives 0, so callers go on as after a forward, with the reason in error_out; a
        // failed write gives -1.
        return ok ? 0 : -1;
    }
    // The flag is added to those already set, so the others survive.
    set_job_flags(forward_job, get_job_flags(forward_job) | JF_NOFILTER);
    close_job(forward_job);
    release_job(forward_job);
    return 0;
}

int process_forward_file(const char* mailbox, job_record* job, char* error_out, const char* user) {
    if (!local_mail_config().alt_forward) return 0;
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, mailbox, "FORWARD") || path_kind(path) != 1) return 0;
    FILE* file = counted_fopen(path, "r");
    if (!file) return 0;
    std::vector<std::string> targets;
    bool deliver_also = false;
    std::vector<char> line(8192);
    while (std::fgets(line.data(), static_cast<int>(line.size()), file)) {
        strip_line_end(line.data());
        const char* text = line.data();
        if (!*text || std::strchr("/\\*#;", *text)) continue;
        const char* colon = std::strchr(text, ':');
        if (!colon) continue;
        std::string key(text, colon);
        // Only the first colon splits the line, so a value may contain more of them. After
        // trimming, "Deliver-also : Yes " gives the key "Deliver-also" and the value "Yes".
        std::string value = skip_blanks(colon + 1);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        if (compare_text_nocase(key.c_str(), "FORWARD-TO") == 0 && !value.empty()) targets.push_back(value);
        else if (compare_text_nocase(key.c_str(), "DELIVER-ALSO") == 0) deliver_also = value[0] == 'Y' || value[0] == 'y';
    }
    counted_fclose(file);
    // DELIVER-ALSO alone forwards nothing; 0 lets the caller store the message as usual.
    if (targets.empty()) return 0;
    job_record* forward = create_job(QUEUE_CORE, job->sender ? job->sender : "", nullptr, 0);
    bool ok = forward != nullptr;
    for (const std::string& target : targets) ok = ok && add_job_recipient(forward, target.c_str());
    if (!ok) {
        if (forward) requeue_job(forward, 1);
        std::snprintf(error_out, kDeliveryErrorSize, "Failed during autoforwarding (user %.15s).", user);
        return -1;
    }
    // From here the job belongs to autoforward_job, which releases it or gives it up, so it must
    // not be touched again even after -1.
    if (autoforward_job(job, forward, error_out, user, nullptr) < 0) return -1;
    return deliver_also ? 2 : 1;
}
