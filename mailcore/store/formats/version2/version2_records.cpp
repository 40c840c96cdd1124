/*
 * Converts messages between the in-memory summary and the fixed-width index record, and generates
 * the ids stored in it. The two conversions must stay in step: the date goes out as text with a
 * separate zone field, and reading splits that text back into tokens. The sort key is derived from
 * the same date while writing and is not read back. Id generation shares one atomic counter across
 * calls.
 */
#include "mailcore/store/formats/version2/version2_records.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/random/core_random.h"
#include "mailcore/store/formats/version2/version2_layout.h"
#include "mailcore/store/headers/rfc822_date.h"

const char kV2IdAlphabet[37] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

namespace {

std::atomic<unsigned> g_id_counter{0};

bool has_date(const zoned_date& date) { return date.date.month != 0 || date.date.year != 0; }

void copy_text(char* out, size_t size, const char* text, size_t text_size) {
    size_t n = strnlen(text, text_size);
    // Size must be at least 1, or size - 1 wraps. The last byte is always zero, and the tail is
    // cleared so no old bytes reach the record.
    if (n > size - 1) n = size - 1;
    memcpy(out, text, n);
    memset(out + n, 0, size - n);
}

// Next blank- or colon-separated token of the stored date text.
const char* next_token(const char* p, char* out, size_t size, const char* separators) {
    while (*p && strchr(separators, *p)) ++p;
    size_t n = 0;
    while (*p && !strchr(separators, *p)) {
        // An overlong token is cut to fit but still consumed to its end, so the next call starts
        // at the following token.
        if (n + 1 < size) out[n++] = *p;
        ++p;
    }
    out[n] = '\0';
    return p;
}

}  // namespace

int32_t v2_sortable_minutes(const zoned_date& written) {
    if (!has_date(written)) return 0;
    const packed_date& d = written.date;
    // Years below 80 count as 20xx, so 5 becomes 105. For 2 March of that year at 10:15 with zone
    // 0: 15 * 535680 + 2 * 44640 + 2 * 1440 + 10 * 60 + 15 = 8127975. Zone counts half hours,
    // hence the 30.
    int year = d.year < 80 ? d.year + 100 : d.year;
    return (year - 90) * 535680 + (d.month - 1) * 44640 + d.day * 1440 + d.hour * 60 + d.minute +
           written.zone * 30;
}

void v2_build_index_record(const message_summary* summary, IMESSAGE* out) {
    *out = IMESSAGE{};
    out->flags = summary->flags & ~kV2NeverStored;
    out->offset = summary->master_offset;
    out->record_number = static_cast<uint16_t>(summary->record_number);
    copy_text(out->id, sizeof out->id, summary->id, sizeof summary->id);
    copy_text(out->from, sizeof out->from, summary->from, sizeof summary->from);
    copy_text(out->subject, sizeof out->subject, summary->subject, sizeof summary->subject);
    const zoned_date& written = summary->written_date;
    if (has_date(written)) {
        const packed_date& d = written.date;
        // An out-of-range month falls back to January, which keeps the index inside the name
        // table.
        int month = d.month >= 1 && d.month <= 12 ? d.month - 1 : 0;
        // Only two year digits are stored: 105 is written as 5, and the reader's below-80 rule
        // turns it back into 105.
        snprintf(out->date, sizeof out->date, "%d %s %d %d:%02d", d.day, kMonthAbbreviations[month],
                 d.year % 100, d.hour, d.minute);
        int zone = written.zone * 30;
        // A real zero offset is stored as 1 because the zeroed record already uses 0 for a missing
        // date.
        out->zone_minutes = static_cast<int16_t>(zone == 0 ? 1 : zone);
    }
    out->colour = static_cast<uint8_t>(summary->colour);
    out->maintenance = static_cast<uint8_t>(summary->flags2 >> 16);
    out->sort_minutes = v2_sortable_minutes(written);
    out->length = summary->size;
}

void v2_record_to_summary(const IMESSAGE* record, message_summary* out) {
    *out = message_summary{};
    out->flags = record->flags;
    copy_text(out->id, sizeof out->id, record->id, sizeof record->id);
    copy_text(out->file_name, sizeof out->file_name, record->id, sizeof record->id);
    copy_text(out->from, sizeof out->from, record->from, sizeof record->from);
    copy_text(out->subject, sizeof out->subject, record->subject, sizeof record->subject);
    out->colour = record->colour;
    out->size = record->length;
    out->record_number = record->record_number;
    out->master_offset = record->offset;

    // One byte longer than the field, so a date that fills it completely still gets a terminator
    // without losing a character.
    char text[sizeof record->date + 1];
    copy_text(text, sizeof text, record->date, sizeof record->date);
    packed_date& d = out->written_date.date;
    // January stands unless a month name below matches; the comparison ignores case.
    d.month = 1;
    d.weekday = 255;
    char token[16];
    const char* p = next_token(text, token, sizeof token, " ");
    if (token[0]) d.day = static_cast<uint8_t>(atoi(token));
    p = next_token(p, token, sizeof token, " ");
    for (int m = 0; m < 12; ++m)
        if (token[0] && lstrcmpiA(token, kMonthAbbreviations[m]) == 0) d.month = static_cast<uint8_t>(m + 1);
    p = next_token(p, token, sizeof token, " ");
    if (token[0]) {
        int year = atoi(token);
        d.year = static_cast<uint8_t>(year < 80 ? year + 100 : year);
    }
    // From here the colon separates too, so "9:05" yields 9 and then 5. A missing token leaves its
    // field at zero.
    p = next_token(p, token, sizeof token, " :");
    if (token[0]) d.hour = static_cast<uint8_t>(atoi(token));
    next_token(p, token, sizeof token, " :");
    if (token[0]) d.minute = static_cast<uint8_t>(atoi(token));

    out->local_date = out->written_date;
    if (record->zone_minutes != 0 && record->zone_minutes != 1) {
        // Stored minutes go back to half-hour units: -300 becomes -10. The written date keeps its
        // own clock time; only the local copy is shifted.
        out->written_date.zone = static_cast<int8_t>(record->zone_minutes / 30);
        out->local_date.zone = out->written_date.zone;
        packed_date_to_local(&out->local_date, out->written_date.zone * 30);
    }
}

void v2_make_append_id(char out[14]) {
    out[0] = 'W';
    for (int i = 1; i <= 7; ++i)
        out[i] = kV2IdAlphabet[(static_cast<unsigned>(next_random()) + g_id_counter++) % 36];
    strcpy(out + 8, ".CNF");
    // Eight characters plus the suffix make 12, so strcpy already ends the text at out[12]; this
    // sets the one byte left over.
    out[13] = '\0';
}

void v2_make_copy_id(char id[14]) {
    static const char kCopyAlphabet[] = "STUVWXYZ0123456789";
    char first = id[0];
    // The array size includes the terminator, hence the - 1. Drawing repeats until the character
    // differs from the old one.
    do id[0] = kCopyAlphabet[random_below(sizeof kCopyAlphabet - 1)];
    while (id[0] == first);
}
