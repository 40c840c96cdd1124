/*
 * Goes through the lists once for a given day and mails the probes and reports that fall due. Each
 * list with a VERP mode is tested against its flag bits: a probe goes to the list's own posting
 * address, a report with the list's VERP log goes to its moderators. Both are expanded from a
 * template into a temporary file and submitted from there. The list table stays locked for the
 * whole run.
 */
#include "mailcore/store/lists/list_probes.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_texts.h"
#include "mailcore/store/lists/verp_bounce.h"
#include "mailcore/store/templates/notification_template.h"

namespace {

constexpr uint32_t kVerpReports = 0x100;
constexpr uint32_t kReportsFirstSunday = 0x200;
constexpr uint32_t kReportsDaily = 0x400;
constexpr uint32_t kProbesMonthly = 0x10000;
constexpr uint32_t kProbesWeekly = 0x20000;
constexpr int kWednesday = 3;

// Expands the template into a temporary file and mails it; the file goes
// afterwards.
bool mail_template(const char* template_path, const char* extra_file, const std::string& list_address,
                   const char* from, const char* envelope, const std::string& to, const std::string& subject,
                   job_flags flags) {
    char body[MAX_PATH];
    if (!make_temp_file_name(body, sizeof body)) return false;
    // The list's address is the one parameter given a value; the order here is the numbering the
    // templates rely on.
    const char* parameters[kTemplateParameterCount] = {"", list_address.c_str(), "", "", "", "", "", "", "", ""};
    int expanded = expand_notification_template(template_path, body, extra_file, nullptr, parameters);
    // The && keeps a template that could not be opened from being mailed. The outcome of the
    // expansion also chooses the character set, ISO-8859-1 when it met eight-bit text.
    bool sent = expanded != TEMPLATE_NOT_OPENED &&
                submit_list_message_flags(from, envelope, to.c_str(), subject.c_str(), body,
                                          expanded == TEMPLATE_DONE_8BIT, flags) == 1;
    // Reached on success and failure alike once the name exists, and only after the submission has
    // had its chance to read the body.
    DeleteFileA(body);
    return sent;
}

void send_probe(const list_definition& list, const std::string& address) {
    char template_path[MAX_PATH];
    // The list's own probe text comes before PROBE.TOL. When the chosen one is not there, no probe
    // goes out and the other is not tried.
    if (list.verp_filename[0]) std::snprintf(template_path, sizeof template_path, "%s", list.verp_filename);
    else if (!base_dir_path(template_path, sizeof template_path, "PROBE.TOL")) return;
    if (path_kind(template_path) != 1) return;
    // Header From and envelope sender are the same address here, unlike the reports, which go out
    // with the null sender.
    std::string from = "verp.processor@" + local_mail_config().myname;
    char subject[96];
    std::snprintf(subject, sizeof subject, "Mailing list '%.30s' - periodic probe.", list.name);
    mail_template(template_path, nullptr, address, from.c_str(), from.c_str(), address, subject,
                  JF_LIST_PROBE | JF_NOFILTER);
}

bool report_due(uint32_t flags, const packed_date& today) {
    // The days 1 to 7 hold each weekday exactly once, so a Sunday (0) before the 8th is the first
    // of its month. This bit wins over the daily one; with neither set, reports are due on the
    // 1st.
    if (flags & kReportsFirstSunday) return today.weekday == 0 && today.day < 8;
    if (flags & kReportsDaily) return true;
    return today.day == 1;
}

void send_report(const list_definition& list, const std::string& address, const std::vector<std::string>& moderators) {
    std::string log = verp_log_path(list.list_id);
    // Without a log there is nothing to report, and no empty report is mailed.
    if (log.empty() || path_kind(log.c_str()) != 1) return;
    char template_path[MAX_PATH];
    if (base_dir_path(template_path, sizeof template_path, "VSUMMARY.TOL") && path_kind(template_path) == 1) {
        std::string to;
        for (const std::string& moderator : moderators) to += (to.empty() ? "" : ", ") + moderator;
        char subject[96];
        std::snprintf(subject, sizeof subject, "Mailing list '%.30s' - VERP processing report.", list.name);
        std::string from = "postmaster@" + local_mail_config().myname;
        mail_template(template_path, log.c_str(), address, from.c_str(), "<>", to, subject, JF_NOFILTER);
    }
    // Removing the log makes the next report start with what is logged after this one.
    DeleteFileA(log.c_str());
}

}  // namespace

int send_list_probes_and_reports() {
    packed_date today{};
    get_packed_date(&today);
    return send_list_probes_and_reports_on(today);
}

int send_list_probes_and_reports_on(const packed_date& today) {
    lock_list_table(1);
    for (int ordinal = 1; ordinal <= kMaxLists; ordinal++) {
        list_definition list{};
        list_header moderator_list{};
        // Ordinals count from 1, and the first one that find_list does not answer with 0 ends the
        // run.
        if (find_list(&list, nullptr, ordinal, nullptr, nullptr, &moderator_list) != 0) break;
        std::vector<std::string> moderators;
        // The addresses are copied out before the node list is cleared, and it is cleared before
        // the continue below, so that skipped lists do not leak their nodes.
        for (list_node* n = moderator_list.first; n; n = n->next)
            moderators.emplace_back(static_cast<const char*>(dlist_element(&moderator_list, n)));
        dlist_clear(&moderator_list);
        if (list.verp_mode == 0) continue;
        std::string address = list_posting_address(list);
        // The monthly bit switches probes on, and the weekly bit adds Wednesdays to the 15th;
        // alone it has no effect. A 15th that is a Wednesday still gives one probe.
        if ((list.verp_flags & kProbesMonthly) &&
            (today.day == 15 || ((list.verp_flags & kProbesWeekly) && today.weekday == kWednesday)))
            send_probe(list, address);
        if ((list.verp_flags & kVerpReports) && !moderators.empty() && report_due(list.verp_flags, today))
            send_report(list, address, moderators);
    }
    lock_list_table(0);
    return 1;
}
