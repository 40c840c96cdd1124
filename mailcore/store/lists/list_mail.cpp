/*
 * Composes the plain-text mails a list sends, such as its welcome and farewell, and puts them into
 * the core queue. send_list_file picks a template, expands it into a temporary file and hands that
 * on through submit_list_message to submit_list_message_flags, which writes the headers and copies
 * the body into a new job. When no sender is given, list_mail_sender supplies one, in the worst
 * case the null sender "<>".
 */
#include "mailcore/store/lists/list_mail.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "common/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_template.h"

namespace {

// A line break inside a value would end the header and start another, so each CR or LF becomes a
// space: "News\r\nX: 1" turns into "News  X: 1". Null gives an empty value.
std::string header_value(const char* text) {
    std::string value = text ? text : "";
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

// A From for mail whose envelope sender is the null sender.
std::string list_from_fallback(const std::string& sender) {
    if (sender != "<>") return sender;
    return "\"Mail System at " + local_mail_config().myname + "\" <postmaster@" + local_mail_config().myname + ">";
}

bool append_line(job_record* job, const std::string& text) {
    return append_job_data_line(job, (text + "\r\n").c_str()) == 1;
}

}  // namespace

// Returns the bare address without a display name. The null sender is let through before
// classify_address, as it has no user or host to check; a missing, unreadable or refused address
// falls back to list_mail_sender.
std::string accepted_list_sender(const char* wanted) {
    char bare[256] = "";
    if (wanted && extract_address(bare, wanted, sizeof bare) && bare[0]) {
        char user[kResolvedUserSize], host[kResolvedHostSize];
        if (std::strcmp(bare, "<>") == 0 || classify_address(bare, user, host) != ADDRESS_REFUSED) return bare;
    }
    return list_mail_sender();
}

std::string list_mail_sender() {
    const local_mail_settings& mail = local_mail_config();
    char user[kResolvedUserSize], host[kResolvedHostSize];
    // Postmaster is tried first, then the robot name if one is set. If this system refuses both,
    // the null sender is left.
    for (const std::string& name : {std::string("postmaster"), mail.robot_name}) {
        if (name.empty()) continue;
        std::string address = name + "@" + mail.myname;
        if (classify_address(address.c_str(), user, host) != ADDRESS_REFUSED) return address;
    }
    return "<>";
}

int submit_list_message(const char* from, const char* envelope_sender, const char* to, const char* subject,
                        const char* body_path, bool eight_bit) {
    return submit_list_message_flags(from, envelope_sender, to, subject, body_path, eight_bit, JF_NOFILTER);
}

int submit_list_message_flags(const char* from, const char* envelope_sender, const char* to, const char* subject,
                              const char* body_path, bool eight_bit, job_flags flags) {
    // The recipient also goes into the envelope, where header_value does not reach, so a line
    // break is refused here instead of being replaced.
    if (!to || !*to || std::strpbrk(to, "\r\n")) return 0;
    std::string sender = envelope_sender ? envelope_sender : list_mail_sender();
    FILE* body = counted_fopen(body_path, "r");
    if (!body) return 0;
    job_record* job = create_job(QUEUE_CORE, sender.c_str(), nullptr, static_cast<job_flags>(flags | JF_NOFILTER));
    // From here on ok carries the first failure forward: later appends are skipped, and a null job
    // is never written to.
    bool ok = job && add_job_recipient(job, to);
    // The date text is appended as a complete line, so it must already include the header's name.
    char date[96];
    make_date_header(date, sizeof date);
    ok = ok && append_line(job, "From: " + header_value(from ? from : list_from_fallback(sender).c_str())) && append_line(job, "To: " + header_value(to)) &&
         append_line(job, "Subject: " + header_value(subject)) && append_line(job, date) &&
         append_line(job, "MIME-Version: 1.0") &&
         append_line(job, std::string("Content-Type: text/plain; charset=") +
                              (eight_bit ? "ISO-8859-1" : "US-ASCII")) &&
         append_line(job, std::string("Content-Transfer-Encoding: ") + (eight_bit ? "8bit" : "7bit")) &&
         append_line(job, "");
    char line[1100];
    // Long lines arrive in pieces of at most 1099 characters, and CRLF is added only after a piece
    // that held the line end. A line of 3000 characters is copied as 1099, 1099 and 802 with one
    // CRLF, and a last line without an end gets none.
    while (ok && std::fgets(line, sizeof line, body)) {
        size_t length = std::strcspn(line, "\r\n");
        bool ended = line[length] != '\0';
        line[length] = '\0';
        ok = append_job_data(job, line, static_cast<int>(length)) && (!ended || append_job_data(job, "\r\n", 2));
    }
    counted_fclose(body);
    if (!ok) {
        if (job) requeue_job(job, 1);
        return 0;
    }
    // Reported sent only once the queue has it.
    bool queued = close_job(job) == 1;
    release_job(job);
    return queued ? 1 : 0;
}

void list_web_address(char* out, int size) {
    // The web interface module answers this once the core loads protocol
    // modules; until then the lists use their plain texts.
    if (size > 0) out[0] = '\0';
}

int32_t send_list_file(list_definition* list, member_record* member, int32_t which) {
    if (!list || !member) return 0;
    char web[260];
    list_web_address(web, sizeof web);
    const char* file = which ? list->farewell : list->welcome;
    // No file configured means there is nothing to send, which counts as success.
    if (!file[0]) return 1;
    char template_path[MAX_PATH];
    if (compare_text_nocase(file, "STANDARD") == 0) {
        char name[32];
        if (which) {
            std::snprintf(name, sizeof name, "STDFW_%d.TOL", list->is_public ? 1 : 2);
        } else {
            // A moderated list starts at 3, any other at 1, and a digest adds 1: moderated with a
            // digest gives STDSUB_4.TOL. The W variant needs a web address, which list_web_address
            // leaves empty, so '_' is what gets chosen.
            int kind = (list->moderated ? 3 : 1) + (list->digest_name[0] ? 1 : 0);
            std::snprintf(name, sizeof name, "STDSUB%c%d.TOL", (list->list_headers & 2) && web[0] ? 'W' : '_', kind);
        }
        base_dir_path(template_path, sizeof template_path, name);
    } else {
        std::snprintf(template_path, sizeof template_path, "%s", file);
    }
    // A local copy, because the parameters hold a pointer into it until the template is expanded.
    const std::string host = local_mail_config().myname;
    char list_address[200];
    if (list->title_is_address) std::snprintf(list_address, sizeof list_address, "%s", list->title);
    else std::snprintf(list_address, sizeof list_address, "%s@%s", list->name, host.c_str());
    // The values are handed over by position, so changing their order changes what existing
    // templates print.
    const char* parameters[10] = {list->name, host.c_str(), list->title, list->moderator, member->address,
                                  member->name, list_address, member->password, web, nullptr};
    char temp[MAX_PATH];
    if (!make_temp_file_name(temp, sizeof temp)) return 0;
    int expanded = expand_list_template(template_path, temp, parameters);
    // Nothing is submitted when the expansion fails. A result of 2 makes the mail go out as 8bit
    // ISO-8859-1 instead of 7bit US-ASCII.
    int sent = expanded && submit_list_message(nullptr, nullptr, member->address,
                                               which ? "Unsubscription information" : "Subscription information",
                                               temp, expanded == 2);
    // Can go at once, since the submission has already copied the text into the job.
    std::remove(temp);
    // Only a farewell that cannot go is reported: the member is leaving and
    // will not hear from the list again.
    return which == 0 ? 1 : sent;
}
