/*
 * Writes a list's copy of a posting, header and body, to a file or into a job. The list's own
 * fields come first, then those fields of the posting that fate_of lets through, then the body.
 * All of it passes through copy_output, which remembers a failure, so success is asked once at the
 * end. The posting arrives in pieces, and a line may span several; their starts and ends flags
 * drive the state kept between calls.
 */
#include "mailcore/store/lists/list_copy_header.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/crypto/rotor.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/queue/job_files.h"
#include "common/text/case_fold.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/list_posting.h"
#include "mailcore/store/lists/list_subject.h"

namespace {

constexpr size_t kBodyLineMax = 1000;
// A line of just this byte stands before and after the body of a list with encryption.
constexpr char kCipherMark = 0x7F;

// Sends text to the job when there is one, else to the file. With neither, any text that is not
// empty counts as a failed write.
class copy_output {
public:
    copy_output(FILE* file, job_record* job) : file_(file), job_(job) {}
    void put(std::string_view text) {
        if (text.empty()) return;
        bool written = job_ ? append_job_data(job_, text.data(), static_cast<int>(text.size())) != 0
                            : file_ && std::fwrite(text.data(), 1, text.size(), file_) == text.size();
        // Once false it stays false, though later text is still tried.
        ok_ = ok_ && written;
    }
    void line(std::string_view text) {
        put(text);
        put("\r\n");
    }
    bool ok() const { return ok_; }

private:
    FILE* file_;
    job_record* job_;
    bool ok_ = true;
};

// A field that fills its whole width may have no terminator, so the width bounds the search for
// one.
std::string text_of(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }
// Takes the width by sizeof, so it works only on char array members; on a pointer it would give
// the pointer's size.
#define FIELD(list, name) text_of((list).name, sizeof (list).name)

// Compares without regard to case. A prefix without a colon, such as X-MAILER, also matches longer
// field names that begin with it.
bool begins(std::string_view line, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (line.size() < n) return false;
    return compare_text_nocase_n(std::string(line.substr(0, n)).c_str(), prefix, static_cast<int>(n)) == 0;
}

// Line endings inside a value would forge further header lines.
std::string one_line(const char* text) {
    std::string value = text ? text : "";
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

// drop leaves the field out, copy passes it on, mailer passes it on with the list mailer's name
// added, and comment gathers it into a Comments line.
enum class field_fate { drop, copy, mailer, comment };

// What becomes of one of the posting's header fields in a copy.
field_fate fate_of(std::string_view line, const list_definition& list) {
    // The tests before no_stripping hold for every list, so they must stay ahead of it.
    bool anonymous = list.anonymous != 0;
    if (begins(line, "X-MAILER")) return anonymous ? field_fate::drop : field_fate::mailer;
    bool to_or_cc = begins(line, "TO:") || begins(line, "CC:");
    if (to_or_cc) return anonymous ? field_fate::drop : field_fate::comment;
    // A moderator's approval proves something only to this server.
    if (header_field_is(line, kApprovalField)) return field_fate::drop;
    // The lists the posting passed stay named, whatever this list strips.
    if (header_field_is(line, kLoopField)) return field_fate::copy;
    // With no_stripping a field passes unless it is named here; without it, a field is dropped
    // unless named further down.
    if (list.no_stripping) {
        for (const char* name : {"FROM:", "SUBJECT:", "SENDER:", "X-LISTNAME:", "DATE:", "X-PASSWORD"})
            if (begins(line, name)) return field_fate::drop;
        // Here and in the next two tests the posting's field gives way only if the list is set to
        // supply its own.
        if (list.reply_to_list && begins(line, "REPLY-TO:")) return field_fate::drop;
        if ((list.list_headers & 1) && begins(line, "LIST-")) return field_fate::drop;
        if (list.errors_to[0] && begins(line, "ERRORS-TO:")) return field_fate::drop;
        if (anonymous && begins(line, "ORGANIZATION:")) return field_fate::drop;
        return field_fate::copy;
    }
    if (!list.reply_to_list && begins(line, "REPLY-TO:")) return field_fate::copy;
    if (!anonymous && begins(line, "ORGANIZATION:")) return field_fate::copy;
    for (const char* name : {"X-ZFUUE:", "X-BINHEX:", "X-FINFO:", "X-ZFENC:", "MIME-VERSION:",
                             "CONTENT-TRANSFER-ENCODING:", "CONTENT-TYPE:", "CONTENT-DESCRIPTION:", "EXPIRY-DATE:",
                             "IN-REPLY-TO:", "REFERENCES:"})
        if (begins(line, name)) return field_fate::copy;
    return field_fate::drop;
}

// The posting's header lines that pass into the copy; true when an X-Mailer
// line was among them.
bool copy_posting_fields(copy_output& out, job_record* posting, const list_definition& list) {
    bool mailer_written = false;
    // Kept between pieces, so continuation lines share the fate of the line that began their
    // field. Starting with drop discards a continuation that has no field before it.
    field_fate fate = field_fate::drop;
    bool first_line = false;  // inside the first physical line of the field
    std::string original;     // a To or Cc field, for its Comments line
    // Has to run before fate changes, because only the start of the next field or the blank line
    // shows that a To or Cc field is complete.
    auto finish_comment = [&] {
        if (fate == field_fate::comment) out.line("Comments: Originally " + original);
        original.clear();
    };
    for_each_message_piece(posting, [&](const message_piece& piece) {
        if (!piece.header) return false;
        if (piece.starts) {
            bool blank = piece.text.empty() && piece.ends;
            bool continuation = !piece.text.empty() && (piece.text[0] == ' ' || piece.text[0] == '\t');
            if (blank) {
                finish_comment();
                return false;
            }
            if (!continuation) {
                finish_comment();
                fate = fate_of(piece.text, list);
                first_line = true;
            } else {
                first_line = false;
                // A folded field is joined into one line: "To: ann," followed by an indented "bob"
                // becomes "Comments: Originally To: ann, bob". The size test keeps a very long
                // recipient list bounded.
                if (fate == field_fate::comment && original.size() < kMessagePieceSize) original += " ";
            }
        }
        switch (fate) {
            case field_fate::drop:
                break;
            case field_fate::comment:
                if (original.size() < kMessagePieceSize) {
                    std::string_view text = piece.text;
                    // For a line of blanks only, find_first_not_of gives npos; min turns that into
                    // the whole length, which remove_prefix needs.
                    if (piece.starts && !first_line) text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
                    original.append(text.substr(0, kMessagePieceSize - original.size()));
                }
                break;
            case field_fate::mailer:
                mailer_written = true;
                out.put(piece.text);
                // The addition goes at the end of the first physical line, so a folded X-Mailer
                // field gets it once, ahead of its continuation.
                if (piece.ends && first_line) out.put(std::string(" (via ") + kListMailerName + ")");
                if (piece.ends) out.put("\r\n");
                break;
            case field_fate::copy:
                out.put(piece.text);
                if (piece.ends) out.put("\r\n");
                break;
        }
        return true;
    });
    return mailer_written;
}

// The posting's body: each line cut to 1,000 characters, enciphered with the
// list's key when it has one.
void copy_posting_body(copy_output& out, job_record* posting, const list_definition& list) {
    rotor_state cipher;
    if (list.encryption) rotor_init(&cipher, FIELD(list, encryption_key).c_str());
    std::string line;
    bool in_body = false;
    for_each_message_piece(posting, [&](const message_piece& piece) {
        // Passes over the header. Once the body has begun, the header flag is no longer looked at.
        if (!in_body) {
            if (!piece.header) in_body = true;
            else return true;
        }
        if (piece.starts) line.clear();
        // Text beyond the limit is dropped, not wrapped. Of two pieces of 600 characters in one
        // line, the second adds only 400.
        if (line.size() < kBodyLineMax) line.append(piece.text.substr(0, kBodyLineMax - line.size()));
        if (piece.ends) {
            // Done on the complete, already cut line; the line end is added afterwards and stays
            // readable.
            if (list.encryption) rotor_crypt(&cipher, line.data());
            out.line(line);
        }
        return true;
    });
    if (list.encryption) out.line(std::string(1, kCipherMark));
}

std::string list_address(const list_definition& list) {
    return FIELD(list, name) + "@" + local_mail_config().myname;
}

}  // namespace

// request.list must be set, and either file or job given. Returns 1 only if every write succeeded;
// after a 0 the output may hold part of the copy.
int write_list_message_headers(FILE* file, job_record* job, const list_copy_request& request) {
    const list_definition& list = *request.list;
    const std::string host = local_mail_config().myname;
    const std::string robot = local_mail_config().robot_name;
    const std::string title = FIELD(list, title);
    const std::string name = FIELD(list, name);
    copy_output out(file, job);

    out.line("From: " + one_line(request.from_text));
    // Three forms: the bare list address without a title, the title alone when it is itself an
    // address, else the title as a quoted display name before the list address.
    if (title.empty()) out.line("To: " + list_address(list));
    else if (list.title_is_address) out.line("To: " + one_line(title.c_str()));
    else out.line("To: \"" + one_line(title.c_str()) + "\" <" + list_address(list) + ">");
    out.line("Subject: " + one_line(list_copy_subject(list, request.subject).c_str()));

    // The posting keeps its own date; a copy without a posting, or of one without a date, gets the
    // present time.
    std::string date = request.posting ? find_job_header(request.posting, "Date") : "";
    if (date.empty()) {
        char now[96];
        make_date_header(now, sizeof now);
        // make_date_header supplies the field name too, so none is added here.
        out.line(now);
    } else {
        out.line("Date: " + one_line(date.c_str()));
    }
    // An address in the request goes before the list's own, which is left out when verp_mode is 1.
    if (request.errors_to) out.line("Errors-to: <" + one_line(request.errors_to) + ">");
    else if (list.errors_to[0] && list.verp_mode != 1) out.line("Errors-to: <" + FIELD(list, errors_to) + ">");
    if (list.reply_to_list) out.line("Reply-to: " + (list.title_is_address ? one_line(title.c_str()) : list_address(list)));
    if (!robot.empty()) out.line("Sender: " + robot + "@" + host);
    out.line("X-listname: <" + list_address(list) + ">");
    // Bit 1 turns the List- fields on and bit 2 chooses web links over mail commands: 1 gives
    // mailto links, 3 gives web links, and 2 alone gives nothing.
    if (list.list_headers & 1) {
        if (list.list_help[0]) out.line("List-Help: <" + FIELD(list, list_help) + ">");
        if (!(list.list_headers & 2)) {
            if (!robot.empty()) {
                out.line("List-Unsubscribe: <mailto:" + robot + "@" + host + "?body=unsubscribe%20" + name + ">");
                out.line("List-Subscribe: <mailto:" + robot + "@" + host + "?body=subscribe%20" + name + ">");
            }
        } else {
            char web[260];
            list_web_address(web, sizeof web);
            // With no web address set, both links are left out, as the mailto pair is without a
            // robot name.
            if (web[0]) {
                out.line(std::string("List-Unsubscribe: <") + web + "/mlss?Listname=" + name + ">");
                out.line(std::string("List-Subscribe: <") + web + "/mlss?MListname=" + name + ">");
            }
        }
    }
    // Adds this list to those the posting has already passed; their lines are copied by fate_of,
    // so the names gather from list to list.
    out.line(std::string(kLoopField) + ": <" + list_address(list) + ">");
    if (list.anonymous) out.line("Comments: Message posted anonymously.");
    bool mailer_written = false;
    // A digest takes no fields from the posting and no body here, only the multipart header with
    // the boundary from the request.
    if (request.digest) {
        out.line("MIME-Version: 1.0");
        out.line(std::string("Content-type: Multipart/Digest; Boundary=\"") + one_line(request.boundary) + "\"");
    } else if (request.posting) {
        mailer_written = copy_posting_fields(out, request.posting, list);
    }
    if (list.encryption) out.line("X-zfenc: 1.0");
    if (request.message_id) out.line("Message-ID: <" + one_line(request.message_id) + ">");
    // Also covers anonymous lists, where the posting's own X-Mailer line was dropped.
    if (!mailer_written) out.line(std::string("X-Mailer: ") + kListMailerName);
    out.line("");
    // Opens the enciphered body; copy_posting_body writes the closing mark.
    if (list.encryption) out.line(std::string(1, kCipherMark));
    if (request.posting && !request.digest) copy_posting_body(out, request.posting, list);
    return out.ok() ? 1 : 0;
}
