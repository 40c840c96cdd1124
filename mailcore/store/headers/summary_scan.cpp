/*
 * Builds the summary of one message in a single pass over its header and, when it is not
 * multipart, its first body lines. scan_message_summary splits each header line, looks up its name
 * and lets the matching case set flags, sender, subject or dates; fallback texts fill a sender or
 * subject that stays empty. The cases act as the lines arrive, so a later line can override an
 * earlier one and the result depends on the header's order. The handle must stand at the start of
 * the header, and the scan moves it forward.
 */
#include "mailcore/store/headers/summary_scan.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/line_ends.h"
#include "mailcore/store/enclosures/legacy_markers.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/headers/header_lines.h"
#include "mailcore/store/headers/rfc822_date.h"
#include "mailcore/store/mime/encoded_words.h"

namespace {

constexpr int kLineSize = 512;
constexpr int kBodyLinesLooked = 20;

// The values index kKeywords, so both lists must keep the same order, and a new keyword goes into
// both, before KW_COUNT here.
enum keyword : int {
    KW_FROM, KW_SUBJ, KW_SUBJECT, KW_REPLY_TO, KW_DATE, KW_SENT, KW_X_FILE, KW_X_ZFUUE, KW_X_ZFENC,
    KW_X_ZFRQC, KW_X_CS, KW_TO, KW_RESENT_FROM, KW_PRIORITY, KW_MIME_VERSION, KW_X_BINHEX, KW_EXPIRY_DATE,
    KW_X_ZFFLAGS, KW_X_CONFIRM_READING_TO, KW_X_ENCLOSURE_INFO, KW_CONTENT_TYPE, KW_X_ZF_ENCRYPTOR,
    KW_X_ZF_CIRCULATE_TO, KW_X_ZFDFROM, KW_X_ZFDSUBJECT, KW_X_PRIORITY, KW_IMPORTANCE, KW_RETURN_PATH,
    KW_RECEIVED, KW_COUNT
};
const char* const kKeywords[KW_COUNT] = {
    "FROM", "SUBJ", "SUBJECT", "REPLY-TO", "DATE", "SENT", "X-FILE", "X-ZFUUE", "X-ZFENC", "X-ZFRQC",
    "X-CS", "TO", "RESENT-FROM", "PRIORITY", "MIME-VERSION", "X-BINHEX", "EXPIRY-DATE", "X-ZFFLAGS",
    "X-CONFIRM-READING-TO", "X-ENCLOSURE-INFO", "CONTENT-TYPE", "X-ZF-ENCRYPTOR", "X-ZF-CIRCULATE-TO",
    "X-ZFDFROM", "X-ZFDSUBJECT", "X-PRIORITY", "IMPORTANCE", "RETURN-PATH", "RECEIVED"};

// By the same comparison delivery uses to drop the fields only the store
// may write, so no spelling is one field there and another here.
int find_keyword(const char* name) {
    for (int i = 0; i < KW_COUNT; ++i)
        if (same_field_name(name, strlen(name), kKeywords[i], strlen(kKeywords[i]))) return i;
    return -1;
}

// Tries the display name of the decoded text, then that of the raw value, then the bare address,
// going on only while name is still empty.
void set_from_text(message_summary* summary, const char* value) {
    char decoded[kLineSize];
    char name[sizeof summary->from];
    name[0] = '\0';
    if (strstr(value, "=?") && decode_header_text(decoded, value) == 1)
        extract_display_name(name, decoded, sizeof name);
    if (!name[0]) extract_display_name(name, value, sizeof name);
    if (!name[0]) extract_address(name, value, sizeof name);
    lstrcpynA(summary->from, name, sizeof summary->from);
}

void set_subject_text(message_summary* summary, const char* value) {
    char decoded[kLineSize];
    if (strstr(value, "=?") && decode_header_text(decoded, value) == 1) value = decoded;
    lstrcpynA(summary->subject, value, sizeof summary->subject);
}

void apply_content_type(message_summary* summary, const char* value) {
    auto starts = [value](const char* prefix) { return _strnicmp(value, prefix, strlen(prefix)) == 0; };
    if (starts("MULTIPART")) {
        summary->flags |= MSG_MULTIPART;
        // value + 9 is the text right after MULTIPART, so "multipart/alternative" sets both flags
        // and "multipart/mixed" only the first.
        if (_strnicmp(value + 9, "/ALTERNATIVE", 12) == 0) summary->flags |= MSG_ALTERNATIVE;
    } else if (starts("TEXT/HTML")) {
        summary->flags |= MSG_HTML;
    } else if (starts("TEXT/ENRICHED")) {
        summary->flags |= MSG_ENRICHED;
    } else if (starts("TEXT/X-RTF") || starts("TEXT/RTF")) {
        summary->flags |= MSG_RTF;
    } else if (starts("MESSAGE/RFC822")) {
        summary->flags |= MSG_RFC822;
    }
}

// A member is stored only when sscanf reached its field, so a short value leaves the later ones
// alone. "5 2 511 AB12" gives flags 5, colour 2, flags2 256 (511 without its low eight bits) and
// id AB12.
void apply_zfflags(message_summary* summary, const char* value) {
    char id[14] = "";
    unsigned long flags = 0, flags2 = 0;
    long colour = 0;
    char copy[kLineSize];
    lstrcpynA(copy, value, sizeof copy);
    int fields = sscanf(copy, "%lu %ld %lu %13s", &flags, &colour, &flags2, id);
    // This replaces the flags instead of adding to them: whatever earlier header lines set is
    // gone, while later lines still add theirs.
    if (fields >= 1) summary->flags = static_cast<uint32_t>(flags);
    if (fields >= 2) summary->colour = static_cast<int8_t>(colour);
    if (fields >= 3) summary->flags2 = static_cast<uint32_t>(flags2) & ~0xFFu;
    if (fields >= 4) lstrcpynA(summary->id, id, sizeof summary->id);
}

}  // namespace

bool is_legacy_message_line(const char* first_line) {
    return static_cast<unsigned char>(first_line[0]) == 0x03 || _strnicmp(first_line, "SMF-71", 6) == 0;
}

int scan_message_summary(msgfile_handle handle, message_summary* summary) {
    char line[kLineSize];
    msgfile_read_header_line(handle, line, sizeof line);
    // A legacy message is turned away before the summary is reset, so the caller's content
    // survives a result of 0.
    if (is_legacy_message_line(line)) return 0;
    *summary = message_summary{};

    bool confirm = false, resent = false, trace_seen = false;
    // The legacy test has already consumed the first line, so the loop starts with that one and
    // reads the next at its end.
    bool more = line[0] != '\0';
    while (more) {
        char* value = split_header_line(line);
        // A continuation line, a line without a colon and an empty value all change nothing. After
        // a successful split, line holds just the name.
        if (value && *value) {
            int key = find_keyword(line);
            // Only the first trace field sets its flag. With Received, X-ZFFLAGS and Received in
            // that order, the second Received does not put back a flag that X-ZFFLAGS has
            // replaced.
            if (trace_seen && (key == KW_RETURN_PATH || key == KW_RECEIVED)) key = -1;
            switch (key) {
            case KW_FROM:
                if (strchr(value, '@')) summary->flags |= MSG_INTERNET_HEADER;
                // Once X-CS has been seen, the sender text comes from To instead, so that line has
                // to precede both From and To for this to work in full.
                if (!(summary->flags & MSG_COPY_TO_SELF)) set_from_text(summary, value);
                break;
            case KW_X_ZFDFROM: set_from_text(summary, value); break;
            case KW_SUBJ:
            case KW_SUBJECT:
            case KW_X_ZFDSUBJECT: set_subject_text(summary, value); break;
            case KW_DATE:
            case KW_SENT:
                parse_rfc822_date(value, &summary->written_date, 0);
                // The copy comes first so that local_date still holds the written date when the
                // move fails. The zone counts half hours, so 10 passes 300 minutes.
                summary->local_date = summary->written_date;
                packed_date_to_local(&summary->local_date, summary->written_date.zone * 30);
                break;
            case KW_X_FILE: summary->flags |= MSG_FILE_ENCLOSURE; break;
            case KW_X_ZFUUE: summary->flags |= MSG_UUENCODED_ENCLOSURE; break;
            case KW_X_ZFENC: summary->flags |= MSG_ENCRYPTED; break;
            case KW_X_CS: summary->flags |= MSG_COPY_TO_SELF; break;
            case KW_MIME_VERSION: summary->flags |= MSG_MIME; break;
            case KW_X_BINHEX: summary->flags |= MSG_BINHEX_ENCLOSURE; break;
            case KW_X_ENCLOSURE_INFO: summary->flags |= MSG_ENCLOSURE_INFO; break;
            case KW_X_ZF_CIRCULATE_TO: summary->flags |= MSG_CIRCULATION; break;
            case KW_RETURN_PATH:
            case KW_RECEIVED:
                summary->flags |= MSG_INTERNET_HEADER;
                trace_seen = true;
                break;
            case KW_X_ZFRQC:
            case KW_X_CONFIRM_READING_TO: confirm = true; break;
            case KW_RESENT_FROM: resent = true; break;
            case KW_TO:
                if (summary->flags & MSG_COPY_TO_SELF) lstrcpynA(summary->from, value, sizeof summary->from);
                break;
            case KW_PRIORITY:
                if (_strnicmp(value, "URGENT", 6) == 0) summary->flags |= MSG_HIGH_PRIORITY;
                break;
            case KW_X_PRIORITY:
                if (atoi(value) == 1) summary->flags |= MSG_HIGH_PRIORITY;
                break;
            case KW_IMPORTANCE:
                if (_strnicmp(value, "HIGH", 4) == 0) summary->flags |= MSG_HIGH_PRIORITY;
                break;
            case KW_EXPIRY_DATE: {
                zoned_date expiry;
                // The null stands for the current time, so a negative result means the expiry date
                // has passed.
                if (parse_rfc822_date(value, &expiry, 0) && compare_message_dates(&expiry.date, nullptr) < 0)
                    summary->flags |= MSG_EXPIRED;
                break;
            }
            case KW_X_ZFFLAGS: apply_zfflags(summary, value); break;
            case KW_CONTENT_TYPE: apply_content_type(summary, value); break;
            default: break;  // REPLY-TO, X-ZF-ENCRYPTOR and unknown fields
            }
        }
        more = msgfile_read_header_line(handle, line, sizeof line) > 0;
    }
    // Decided after the loop because the fields involved may come in any order. A Resent-From
    // cancels the confirmation request unless the message is a circulation.
    if (confirm && ((summary->flags & MSG_CIRCULATION) || !resent)) summary->flags |= MSG_CONFIRM_READING;

    if (!(summary->flags & MSG_MULTIPART)) {
        // Reading goes on from where the header loop stopped and ends after 20 lines or at the
        // first enclosure marker, whichever comes first.
        for (int i = 0; i < kBodyLinesLooked && msgfile_read_line(line, sizeof line, handle); ++i) {
            if (is_uuencode_begin_line(line)) {
                summary->flags |= 0x8000002;
                break;
            }
            if (is_binhex_marker_line(line)) {
                summary->flags |= 0x8800000;
                break;
            }
            // There is no break here, so a later line can still show an enclosure marker.
            if (strstr(line, "{\\rtf")) summary->flags |= MSG_RTF;
        }
    }
    if (!summary->from[0]) lstrcpynA(summary->from, "Unknown", sizeof summary->from);
    if (!summary->subject[0]) lstrcpynA(summary->subject, "(None)", sizeof summary->subject);
    // The fallback above guarantees a first character, so this is not 0 and differs from the
    // legacy result. The cast keeps characters above 127 positive.
    return static_cast<unsigned char>(summary->from[0]);
}
