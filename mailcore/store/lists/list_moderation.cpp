#include "mailcore/store/lists/list_moderation.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/random/secure_random.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/list_secret.h"
#include "mailcore/store/lists/list_texts.h"

namespace {

constexpr const char* kApprovalPurpose = "moderation";
constexpr size_t kApprovalDigits = 32;
constexpr int kErrorSize = 256;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string random_hex(size_t bytes) {
    std::string out;
    unsigned char value[16];
    if (bytes > sizeof value || !secure_random_bytes(value, bytes)) return "";
    for (size_t i = 0; i < bytes; i++) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", value[i]);
        out += pair;
    }
    return out;
}

class notice_writer {
public:
    explicit notice_writer(job_record* job) : job_(job) {}
    void line(const std::string& text) {
        std::string full = text + "\r\n";
        ok_ = ok_ && append_job_data(job_, full.data(), static_cast<int>(full.size())) != 0;
    }
    void raw(std::string_view text) {
        ok_ = ok_ && (text.empty() || append_job_data(job_, text.data(), static_cast<int>(text.size())) != 0);
    }
    bool ok() const { return ok_; }

private:
    job_record* job_;
    bool ok_ = true;
};

// The notice text: the lines of MODERATE.TOL.
bool copy_notice_text(notice_writer& out, const char* path) {
    FILE* text = counted_fopen(path, "rb");
    if (!text) return false;
    char line[1100];
    while (std::fgets(line, sizeof line, text)) {
        size_t length = std::strcspn(line, "\r\n");
        out.raw(std::string_view(line, length));
        if (line[length]) out.raw("\r\n");
    }
    counted_fclose(text);
    return true;
}

}  // namespace

std::string moderation_approval_key(const list_definition& list, const std::string& message_id,
                                    const std::string& from) {
    return list_keyed_hash(kApprovalPurpose, lower(list.name) + "\n" + message_id + "\n" + lower(from),
                           kApprovalDigits);
}

bool posting_has_moderator_rights(const list_definition& list, const posting_facts& posting) {
    if (list.password[0] && posting.has_password && check_list_password(&list, LIST_PASSWORD, posting.password.c_str()))
        return true;
    if (posting.approval.empty() || posting.message_id.empty()) return false;
    return list_hashes_equal(moderation_approval_key(list, posting.message_id, posting.from), posting.approval);
}

int submit_for_moderation(job_record* posting, const list_definition& list, char* error_out) {
    auto fail = [&]() {
        std::snprintf(error_out, kErrorSize, "Moderator submission error.");
        return 0;
    };
    char notice_path[MAX_PATH];
    if (!base_dir_path(notice_path, sizeof notice_path, "MODERATE.TOL") || path_kind(notice_path) != 1) return fail();
    if (!list.moderator[0] || std::strpbrk(list.moderator, "\r\n")) return fail();
    posting_facts facts = read_posting_facts(posting);
    // A posting without a Message-ID gets one, so that its approval names
    // this posting alone.
    std::string message_id = facts.message_id;
    bool new_id = message_id.empty();
    if (new_id) message_id = "<" + random_hex(12) + "." + list.name + "@" + local_mail_config().myname + ">";
    std::string key = moderation_approval_key(list, message_id, facts.from);
    std::string boundary = "Part_Boundary-" + random_hex(8);
    if (key.empty() || boundary.size() < 20) return fail();

    const std::string host = local_mail_config().myname;
    const std::string robot = local_mail_config().robot_name;
    // The null sender: a notice that cannot be delivered is not answered.
    job_record* job = create_job(QUEUE_CORE, "<>", nullptr, JF_NOFILTER);
    if (!job) return fail();
    notice_writer out(job);
    bool ok = add_job_recipient(job, list.moderator) != 0;
    char date[96];
    make_date_header(date, sizeof date);
    out.line("From: Mail Server <" + (robot.empty() ? std::string("postmaster") : robot) + "@" + host + ">");
    out.line(std::string("To: ") + list.moderator);
    out.line("Subject: Submission to list '" + list_address_text(list) + "'");
    out.line(date);
    out.line("MIME-Version: 1.0");
    out.line("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
    out.line("");
    out.line("This is a multi-part message in MIME format.");
    out.line("--" + boundary);
    out.line("Content-Type: text/plain; charset=US-ASCII");
    out.line("Content-Transfer-Encoding: 7bit");
    out.line("");
    ok = ok && copy_notice_text(out, notice_path);
    out.line("");
    out.line("--" + boundary);
    out.line("Content-Type: message/rfc822; name=\"Posting\"");
    out.line("Content-Transfer-Encoding: 8bit");
    out.line("Content-Description: Message submitted to the list");
    out.line("Content-Disposition: attachment; filename=\"Posting\"");
    out.line("");
    out.line(std::string(kApprovalField) + ": " + key);
    if (new_id) out.line("Message-ID: " + message_id);
    // The posting as it came, except an approval line of its own.
    bool skipping = false;
    for_each_message_piece(posting, [&](const message_piece& piece) {
        if (piece.header && piece.starts) {
            bool continuation = !piece.text.empty() && (piece.text[0] == ' ' || piece.text[0] == '\t');
            if (!continuation) skipping = header_field_is(piece.text, kApprovalField);
        }
        if (piece.header && skipping) return true;
        out.raw(piece.text);
        if (piece.ends) out.raw("\r\n");
        return out.ok();
    });
    out.line("");
    out.line("--" + boundary + "--");
    if (!ok || !out.ok()) {
        requeue_job(job, 1);
        return fail();
    }
    close_job(job);
    release_job(job);
    return 1;
}
