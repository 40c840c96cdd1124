/*
 * Builds the one-line text announcing new mail and sends it to the user stamped with the local
 * time. An empty text means no notice, and send_new_mail_notice then skips the broadcast.
 */
#include "mailcore/engine/delivery/new_mail_notice.h"

#include <windows.h>

#include <cstdio>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/directory/directory_module.h"
#include "common/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"

std::string new_mail_notice_text(int flags, const char* sender, const char* subject, int hour, int minute) {
    // Without a sender the subject alone is the notice, cut to 50 characters; if that is null too,
    // nothing is sent.
    if (!sender) return std::string(subject ? subject : "").substr(0, 50);
    if (!local_mail_config().receipts && subject &&
        (starts_with_nocase(subject, "RCPT") || starts_with_nocase(subject, "RECEIPT CONFIRMATION") ||
         starts_with_nocase(subject, "CONFIRMATION OF YOUR MESSAGE")))
        return {};
    char name[256];
    extract_display_name(name, sender, sizeof name);
    // An address without a display name is shown as it stands.
    if (!name[0]) std::snprintf(name, sizeof name, "%s", sender);
    char text[160];
    std::snprintf(text, sizeof text, (flags & NOTICE_URGENT) ? "Urgent mail from %.20s, %d:%02d: \"%.30s\""
                                                             : "Mail from %.20s, %d:%02d: \"%.30s\"",
                  name, hour, minute, subject && *subject ? subject : "(No subject)");
    std::string notice = text;
    // 49 characters plus the four added make exactly 53. Even an urgent notice has at most 47
    // characters before the subject, so the cut falls inside the quotes and the added quote closes
    // them.
    if (notice.size() > 53) notice = notice.substr(0, 49) + "...\"";
    return notice;
}

void send_new_mail_notice(const char* user, const char* host, int flags, const char* sender, const char* subject) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string text = new_mail_notice_text(flags, sender, subject, now.wHour, now.wMinute);
    if (!text.empty()) send_user_broadcast(user, host, text.c_str());
}
