/*
 * Converts a membership line into a member_record and back, and checks addresses meant for such
 * lines. Parsing splits at the TABs, fills a local record that starts from init_member_record, and
 * copies out as many bytes as the caller's size word allows; formatting blanks whatever would
 * break the line apart. Both directions use the status value as an index into
 * kMemberStatusLetters, so the order of the letters and the status numbers must agree. Set size
 * before parsing: with 0 the line is accepted but nothing is copied.
 */
#include "mailcore/store/lists/member_line.h"

#include <cstdio>
#include <cstring>

#include "mailcore/store/headers/rfc822_date.h"

namespace {

constexpr int kFieldCount = 10;

// Cuts the text to size - 1 characters and ends it with a null. size must be at least 1, since 0
// would wrap round to a huge length.
void copy_field(char* out, size_t size, const char* text, size_t length) {
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Copy of a text field with what would break the line made blank.
void clean_field(char* out, size_t size, const char* text) {
    size_t i = 0;
    for (; text[i] && i + 1 < size; ++i) {
        char c = text[i];
        out[i] = (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    }
    out[i] = '\0';
}

int two_digits(const char* text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

}  // namespace

void parse_packed_date_digits(const char* text, packed_date* out) {
    std::memset(out, 0, sizeof *out);
    // Runs after the memset, so a refused text leaves zeros behind. A short text stops the loop at
    // its terminator and is not read beyond it.
    for (int i = 0; i < 12; ++i)
        if (text[i] < '0' || text[i] > '9') return;
    // Years below 80 get 100 added: "05" becomes 105 and "79" becomes 179, while "99" stays 99.
    // Formatting takes the remainder by 100, which gives the same two digits back.
    int year = two_digits(text);
    out->year = static_cast<uint8_t>(year < 80 ? year + 100 : year);
    out->month = static_cast<uint8_t>(two_digits(text + 2));
    out->day = static_cast<uint8_t>(two_digits(text + 4));
    out->hour = static_cast<uint8_t>(two_digits(text + 6));
    out->minute = static_cast<uint8_t>(two_digits(text + 8));
    out->second = static_cast<uint8_t>(two_digits(text + 10));
    // The weekday is not part of the text. With a month or day out of range it stays 0 instead of
    // being computed from an impossible date.
    if (out->month >= 1 && out->month <= 12 && out->day >= 1 && out->day <= 31)
        out->weekday = static_cast<uint8_t>(weekday_of(out->year, out->month, out->day));
}

char* format_packed_date_digits(char* out, const packed_date* date) {
    std::snprintf(out, 13, "%02d%02d%02d%02d%02d%02d", date->year % 100, date->month % 100, date->day % 100,
                  date->hour % 100, date->minute % 100, date->second % 100);
    return out;
}

// Reads size before clearing, so it must already be set: 0 becomes the full size, another value is
// kept. The memset covers a whole member_record whatever size says, so the storage must be that
// large.
void init_member_record(member_record* member, const char* address, const char* name) {
    uint32_t size = member->size;
    std::memset(member, 0, sizeof *member);
    member->size = size ? size : sizeof *member;
    member->status = MEMBER_ACTIVE;
    std::memset(member->options, '-', sizeof member->options);
    std::snprintf(member->address, sizeof member->address, "%s", address ? address : "");
    std::snprintf(member->name, sizeof member->name, "%s", name ? name : "");
}

// Every refusal returns before the final memcpy, so a line that is no member leaves member_out as
// it was.
int parse_member_line(const char* line, member_record* member_out) {
    const char* fields[kFieldCount];
    size_t lengths[kFieldCount];
    int count = 0;
    bool last_ended = false;
    const char* p = line;
    while (count < kFieldCount) {
        const char* tab = std::strchr(p, '\t');
        if (!tab) {
            size_t length = std::strcspn(p, "\r\n");
            fields[count] = p;
            lengths[count] = length;
            ++count;
            last_ended = false;
            break;
        }
        fields[count] = p;
        lengths[count] = static_cast<size_t>(tab - p);
        ++count;
        last_ended = true;
        p = tab + 1;
    }
    // The first three fields must each be followed by a TAB.
    int complete = last_ended ? count : count - 1;
    if (complete < 3) return 0;
    // A field not followed by a TAB counts only when it is the tenth.
    int usable = (!last_ended && count == kFieldCount) ? count : complete;
    if (lengths[0] != 1) return 0;
    char status = static_cast<char>(fields[0][0] & ~0x20);
    // A blank (0x20) has become 0 above, and strchr asked for 0 finds the terminator, which would
    // give a status past the last letter; so 0 is ruled out first.
    const char* letter = status ? std::strchr(kMemberStatusLetters, status) : nullptr;
    if (!letter) return 0;

    uint32_t size = member_out->size, reserved = member_out->reserved;
    member_record parsed;
    init_member_record(&parsed, nullptr, nullptr);
    parsed.size = size;
    parsed.reserved = reserved;
    parsed.status = static_cast<int32_t>(letter - kMemberStatusLetters);
    copy_field(parsed.address, sizeof parsed.address, fields[1], lengths[1]);
    copy_field(parsed.name, sizeof parsed.name, fields[2], lengths[2]);
    char digits[16];
    for (int i = 3; i < usable; ++i) {
        switch (i) {
        // A shorter field overwrites just the leading options: "ab" leaves fourteen "-" after it.
        case 3: std::memcpy(parsed.options, fields[3], lengths[3] < 16 ? lengths[3] : 16); break;
        case 4: {
            int32_t postings = 0;
            // Stops at the first character that is no digit, so "00000012" gives 12 and an empty
            // field 0.
            for (size_t k = 0; k < lengths[4] && fields[4][k] >= '0' && fields[4][k] <= '9'; ++k)
                postings = postings * 10 + (fields[4][k] - '0');
            parsed.postings = postings;
            break;
        }
        case 5:
        case 6:
        case 7: {
            copy_field(digits, sizeof digits, fields[i], lengths[i]);
            member_date* date = i == 5 ? &parsed.subscribed : i == 6 ? &parsed.last_posting : &parsed.until;
            parse_packed_date_digits(digits, &date->date);
            break;
        }
        case 8: copy_field(parsed.password, sizeof parsed.password, fields[8], lengths[8]); break;
        case 9: copy_field(parsed.comment, sizeof parsed.comment, fields[9], lengths[9]); break;
        }
    }
    size_t copy = size < sizeof parsed ? size : sizeof parsed;
    std::memcpy(member_out, &parsed, copy);
    return 1;
}

// Postings (up to 99,999,999), options and dates have a fixed width, so a change to these or to
// the status letter keeps the line's length. update_member relies on this to overwrite a line in
// place.
char* format_member_line(char* out, const member_record* member) {
    char address[128], name[80], password[48], comment[128], options[17];
    clean_field(address, sizeof address, member->address);
    clean_field(name, sizeof name, member->name);
    clean_field(password, sizeof password, member->password);
    clean_field(comment, sizeof comment, member->comment);
    for (int i = 0; i < 16; ++i) {
        char c = member->options[i];
        // A null byte counts as unset too; it would otherwise end the text early and shorten the
        // sixteen characters.
        options[i] = (c == '\0' || c == '\t' || c == '\r' || c == '\n') ? '-' : c;
    }
    options[16] = '\0';
    char subscribed[13], last[13], until[13];
    // A status outside 0 to 5 is written as active rather than used as an index beyond the
    // letters.
    int status = member->status >= 0 && member->status <= 5 ? member->status : MEMBER_ACTIVE;
    // With all the text buffers full the line stays below 500 characters, so its CR LF is not cut
    // off.
    std::snprintf(out, kMemberLineSize, "%c\t%s\t%s\t%s\t%08d\t%s\t%s\t%s\t%s\t%s\r\n", kMemberStatusLetters[status],
                  address, name, options, static_cast<int>(member->postings),
                  format_packed_date_digits(subscribed, &member->subscribed.date),
                  format_packed_date_digits(last, &member->last_posting.date),
                  format_packed_date_digits(until, &member->until.date), password, comment);
    return out;
}

bool is_member_address(const char* address) {
    if (!address) return false;
    size_t length = std::strlen(address);
    if (length == 0 || length >= sizeof(member_record::address)) return false;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes of 128 and more pass instead of looking like negative values
        // below the blank.
        unsigned char c = static_cast<unsigned char>(address[i]);
        if (c <= ' ' || c == 127 || c == '<' || c == '>' || c == ',' || c == '"') return false;
    }
    const char* at = std::strchr(address, '@');
    return at && at != address && at[1] && !std::strchr(at + 1, '@');
}
