/*
 * Collects from a posting's header the values by which the list code decides. The pass joins the
 * pieces of long and folded lines into one logical field in a buffer; when the next field begins,
 * take() sorts the finished one into the facts and empties the buffer. Addresses are reduced to
 * their bare form after the pass, because the From text is also kept as written.
 */
#include "mailcore/store/lists/list_posting.h"

#include <algorithm>

#include "mailcore/engine/delivery/message_header.h"
#include "common/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"

namespace {

constexpr size_t kEnvelopeField = 255;
constexpr size_t kListNamesKept = 32;

// Looks at the first 511 characters and gives at most 255; empty when no address can be extracted.
std::string bare_address(const std::string& text) {
    char out[256];
    if (text.empty() || !extract_address(out, text.substr(0, 511).c_str(), sizeof out)) return "";
    return out;
}

// Only leading blanks are dropped, trailing ones stay. Without a colon, npos + 1 wraps to 0 and
// the whole field is the value.
std::string value_of(const std::string& field) {
    size_t colon = field.find(':');
    std::string value = field.substr(colon + 1);
    size_t start = value.find_first_not_of(" \t");
    return start == std::string::npos ? "" : value.substr(start);
}

}  // namespace

posting_facts read_posting_facts(job_record* posting) {
    posting_facts facts;
    std::string from, resent_from, reply_to, sender;
    bool seen_from = false, seen_subject = false, seen_id = false, seen_resent = false, seen_reply = false,
         seen_sender = false, seen_approval = false;
    // One logical field at a time, continuation lines joined with a blank,
    // bounded by the piece size.
    std::string field;
    auto take = [&]() {
        if (field.empty()) return;
        std::string_view line = field;
        // The first line of a name counts, even when its value is empty, and later ones are passed
        // over. So the approval line that write_held_posting puts at the front is the one read.
        auto first = [&](const char* name, bool& seen, std::string& out) {
            if (seen || !header_field_is(line, name)) return false;
            seen = true;
            out = value_of(field);
            return true;
        };
        if (first("From", seen_from, from)) {
        } else if (first("Subject", seen_subject, facts.subject)) {
        } else if (first("Message-ID", seen_id, facts.message_id)) {
        } else if (first("Resent-From", seen_resent, resent_from)) {
        } else if (first("Reply-To", seen_reply, reply_to)) {
        } else if (first("Sender", seen_sender, sender)) {
        } else if (first(kApprovalField, seen_approval, facts.approval)) {
        } else if (starts_with_nocase(field.c_str(), "X-PASSWORD:") && !facts.has_password) {
            facts.has_password = true;
            facts.password = value_of(field);
        } else if (starts_with_nocase(field.c_str(), "X-AUTOFORWARD") || starts_with_nocase(field.c_str(), "X-AUTOREPLY")) {
            facts.automatic = true;
        } else if (starts_with_nocase(field.c_str(), "X-LISTNAME") && facts.list_names.size() < kListNamesKept) {
            facts.list_names.push_back(value_of(field));
        } else if (header_field_is(line, kLoopField)) {
            // The count goes on after list_names has reached its 32 entries.
            facts.loop_marks++;
            if (facts.list_names.size() < kListNamesKept) facts.list_names.push_back(value_of(field));
        }
        field.clear();
    };
    for_each_message_piece(posting, [&](const message_piece& piece) {
        if (!piece.header) return false;
        if (piece.starts) {
            bool blank = piece.text.empty() && piece.ends;
            bool continuation = !piece.text.empty() && (piece.text[0] == ' ' || piece.text[0] == '\t');
            // Only a line that is not a continuation shows that the field before it is complete.
            if (!continuation) take();
            if (blank) return false;
            if (continuation && !field.empty()) {
                std::string_view rest = piece.text;
                // On a line of nothing but blanks the search gives npos, which min turns into the
                // line's full length.
                rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
                field += ' ';
                // The blank just added can take the field past kMessagePieceSize; without min the
                // unsigned subtraction would wrap to a huge count. "Subject: a" followed by a tab
                // and "b" becomes "Subject: a b".
                field.append(rest.substr(0, kMessagePieceSize - std::min(field.size(), size_t(kMessagePieceSize))));
                return true;
            }
        }
        if (field.size() < kMessagePieceSize) field.append(piece.text.substr(0, kMessagePieceSize - field.size()));
        return true;
    });
    // Stores the last field when the pass ended without a blank line. After a blank line the
    // buffer is already empty and this does nothing.
    take();
    facts.from_text = from;
    facts.from = bare_address(from).substr(0, kEnvelopeField);
    facts.subject = facts.subject.substr(0, kEnvelopeField);
    facts.resent_from = bare_address(resent_from);
    facts.reply_to = bare_address(reply_to);
    facts.sender = bare_address(sender);
    return facts;
}
