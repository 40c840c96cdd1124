/*
 * Passes a posting on to the first moderator of a list and recognises it when it comes back
 * approved. Submission reads the header facts, derives a keyed hash from list name, Message-ID and
 * poster address, writes the posting with that hash in front to a temporary file and mails the
 * file as an attachment. The check of a returning posting computes the hash again from the same
 * three values, so both directions must feed it identically. No record of a held posting is kept
 * here; the hash travels with the message.
 */
#include "mailcore/store/lists/list_moderation.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/random/secure_random.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/list_secret.h"
#include "mailcore/store/lists/list_texts.h"

namespace {

constexpr const char* kApprovalPurpose = "moderation";
// Half of the 64 digits an HMAC-SHA-256 gives, so 128 bits. After a change of this number the
// approvals already sent out no longer match, since list_hashes_equal wants equal lengths.
constexpr size_t kApprovalDigits = 32;
constexpr int kErrorSize = 256;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Two lower-case digits a byte with the leading zero kept (10 becomes "0a"), so 12 bytes give 24
// digits. Empty when more than 16 bytes are asked for or the random source fails.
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

// The posting as the moderator receives it: the approval line (and a
// Message-ID when it had none) in front of the posting as it came, less any
// approval line of its own. 1 written.
bool write_held_posting(job_record* posting, const char* path, const std::string& key, const std::string& new_id) {
    FILE* out = counted_fopen(path, "wb");
    if (!out) return false;
    bool ok = std::fprintf(out, "%s: %s\r\n", kApprovalField, key.c_str()) > 0;
    if (!new_id.empty()) ok = ok && std::fprintf(out, "Message-ID: %s\r\n", new_id.c_str()) > 0;
    // Decided at the start of a header line and kept for its later pieces and for continuation
    // lines, so a folded approval line is left out whole.
    bool skipping = false;
    for_each_message_piece(posting, [&](const message_piece& piece) {
        if (piece.header && piece.starts) {
            bool continuation = !piece.text.empty() && (piece.text[0] == ' ' || piece.text[0] == '\t');
            if (!continuation) skipping = header_field_is(piece.text, kApprovalField);
        }
        if (piece.header && skipping) return true;
        ok = ok && std::fwrite(piece.text.data(), 1, piece.text.size(), out) == piece.text.size();
        if (piece.ends) ok = ok && std::fputs("\r\n", out) >= 0;
        return ok;
    });
    // The close comes first in the test so that it happens whatever ok holds. Its result counts as
    // well, because buffered data may reach the disk only then.
    return counted_fclose(out) == 0 && ok;
}

// A directory of its own for the attachment, which takes its file's name.
class held_posting_file {
public:
    held_posting_file() {
        char temp[MAX_PATH];
        get_temp_directory(temp, sizeof temp);
        // A failure in any of the steps blanks both names, which path() reports as null.
        if (!make_unique_file_name(directory_, sizeof directory_, temp, "MOD", "") ||
            !CreateDirectoryA(directory_, nullptr) || !join_path(path_, sizeof path_, directory_, "Posting")) {
            directory_[0] = path_[0] = '\0';
        }
    }
    ~held_posting_file() {
        // The file has to go first: RemoveDirectoryA removes only an empty directory.
        if (path_[0]) DeleteFileA(path_);
        if (directory_[0]) RemoveDirectoryA(directory_);
    }
    const char* path() const { return path_[0] ? path_ : nullptr; }
    held_posting_file(const held_posting_file&) = delete;
    held_posting_file& operator=(const held_posting_file&) = delete;

private:
    char directory_[MAX_PATH] = "";
    char path_[MAX_PATH] = "";
};

}  // namespace

// List name and poster address are lower-cased, so a change of case on the way does not alter the
// hash; the Message-ID goes in exactly as read.
std::string moderation_approval_key(const list_definition& list, const std::string& message_id,
                                    const std::string& from) {
    return list_keyed_hash(kApprovalPurpose, lower(list.name) + "\n" + message_id + "\n" + lower(from),
                           kApprovalDigits);
}

bool posting_has_moderator_rights(const list_definition& list, const posting_facts& posting) {
    // The test for an empty list password must stay: check_list_password accepts any text for a
    // list without one, which would give moderator rights to every posting with an X-PASSWORD
    // line.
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
    if (!list.moderator[0]) return fail();
    posting_facts facts = read_posting_facts(posting);
    // A posting without a Message-ID gets one, so that its approval names
    // this posting alone.
    std::string message_id = facts.message_id, new_id;
    if (message_id.empty()) {
        new_id = "<" + random_hex(12) + "." + list.name + "@" + local_mail_config().myname + ">";
        message_id = new_id;
    }
    // Uses the Message-ID the attachment will carry, its own or the new one, so that
    // read_posting_facts finds the same hash input when the posting returns.
    std::string key = moderation_approval_key(list, message_id, facts.from);
    // Has to live until compose_submit is done with the attachment; its destructor deletes the
    // file at whichever return is taken.
    held_posting_file held;
    if (key.empty() || !held.path() || !write_held_posting(posting, held.path(), key, new_id)) return fail();

    const std::string host = local_mail_config().myname;
    const std::string robot = local_mail_config().robot_name;
    std::string from = "Mail Server <" + (robot.empty() ? std::string("postmaster") : robot) + "@" + host + ">";
    std::string subject = "Submission to list '" + list_address_text(list) + "'";
    message_builder* builder = compose_new(COMPOSE_MIXED, 0);
    if (!builder) return fail();
    compose_set_field(builder, COMPOSE_TO, list.moderator);
    compose_set_field(builder, COMPOSE_FROM, from.c_str());
    compose_set_field(builder, COMPOSE_SUBJECT, subject.c_str());
    compose_set_field(builder, COMPOSE_BODY_FILE, notice_path);
    compose_set_field(builder, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
    bool attached = compose_add_attachment(builder, held.path(), nullptr, "Message submitted to the list",
                                           COMPOSE_TEXT, COMPOSE_WHOLE_MESSAGE, 0) > 0;
    // The null sender: a notice that cannot be delivered is not answered.
    job_record* job = attached ? compose_submit(builder, "<>") : nullptr;
    // Freed before the job is tested, so that the failing return does not leak the builder.
    compose_free(builder);
    if (!job) return fail();
    close_job(job);
    release_job(job);
    return 1;
}
