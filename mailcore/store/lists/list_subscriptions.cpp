/*
 * Changes one member's record in a list's membership file. Each change follows the same path:
 * check the input, take the list's lock, open the file, find or add the record, close the file and
 * release the lock. Welcome and farewell files are mailed after the release, from the record still
 * held in memory, so that mailing does not keep other users of the list waiting. Every exit taken
 * after the lock is obtained must release it.
 */
#include "mailcore/store/lists/list_subscriptions.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/dates/date_texts.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

constexpr int kLockWait = 3;

// A null out is accepted, which lets callers that want no error text pass null; longer texts are
// cut to 127 characters.
void put(char* out, const char* text) {
    if (out) std::snprintf(out, 128, "%s", text);
}

// Option words and the shortest form that names each.
bool option_is(const char* word, const char* option) {
    // The word may be shorter than the option but not longer: "DIG" names DIGEST, "DIGESTS" does
    // not. An empty word is refused because comparing no characters would match every option.
    size_t length = std::strlen(word);
    return length > 0 && length <= std::strlen(option) && compare_text_nocase_n(word, option, static_cast<int>(length)) == 0;
}

// Goes through FILETIME, which counts units of 100 nanoseconds, so that month and year ends carry
// over by themselves: 30 January plus 3 days gives 2 February. Local time goes in and comes out
// without a zone conversion, so the result is a local date.
void date_after_days(packed_date* out, int days) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file;
    SystemTimeToFileTime(&now, &file);
    ULARGE_INTEGER value;
    value.LowPart = file.dwLowDateTime;
    value.HighPart = file.dwHighDateTime;
    value.QuadPart += static_cast<ULONGLONG>(days) * 86400ULL * 10000000ULL;
    file.dwLowDateTime = value.LowPart;
    file.dwHighDateTime = value.HighPart;
    SYSTEMTIME until;
    FileTimeToSystemTime(&file, &until);
    // The year is stored as years since 1900, so 2025 becomes 125.
    out->year = static_cast<uint8_t>(until.wYear - 1900);
    out->month = static_cast<uint8_t>(until.wMonth);
    out->day = static_cast<uint8_t>(until.wDay);
    out->hour = out->minute = out->second = 0;
    out->weekday = static_cast<uint8_t>(until.wDayOfWeek);
}

}  // namespace

// The record is built completely before the lock is taken, so the lock covers just the work on the
// file.
int32_t subscribe_address(const char* address, const char* name, list_definition* list, char* error_out,
                          int32_t quiet) {
    if (!is_member_address(address)) {
        put(error_out, "Invalid address.");
        return -1;
    }
    member_record member{};
    member.size = sizeof member;
    char own_name[128] = "";
    std::snprintf(own_name, sizeof own_name, "%s", name ? name : "");
    char password[48] = "";
    // The first colon divides the text, so a password may itself contain colons: "Ann: a:b" gives
    // the name "Ann" and the password "a:b".
    if (char* colon = std::strchr(own_name, ':')) {
        *colon = '\0';
        std::snprintf(password, sizeof password, "%s", skip_blanks(colon + 1));
    }
    trim_right(own_name);
    init_member_record(&member, address, own_name);
    // Set after init_member_record, which is given just the address and the name.
    std::snprintf(member.password, sizeof member.password, "%s", password);
    if (list->digest_default) member.options[0] = 'D';
    if (!lock_list(list->name, kLockWait)) {
        put(error_out, "Unable to access list - try again later.");
        return -1;
    }
    membership_handle* members = open_membership_file(list, 0);
    if (!members) {
        unlock_list(list->name);
        put(error_out, "Error opening list file.");
        return -1;
    }
    int added = add_member(members, &member);
    close_membership_file(members);
    unlock_list(list->name);
    // -2 has to be tested before the general negative case, or a barred address would be reported
    // as an internal error. 0 means the address is already a member, which also ends in -1 and
    // mails no welcome.
    if (added == -2) put(error_out, "Address excluded from membership to this list.");
    else if (added == 0) put(error_out, "Already a list member.");
    else if (added < 0) put(error_out, "Internal error updating membership list.");
    if (added != 1) return -1;
    if (!quiet && list->welcome[0]) send_list_file(list, &member, 0);
    return 0;
}

int32_t subscribe_address_no_name(const char* address, list_definition* list, char* error_out, int32_t quiet) {
    return subscribe_address(address, "", list, error_out, quiet);
}

// The record is read before it is deleted because the farewell file is addressed from that copy
// once the file is closed. An address that is not found and a deletion that fails give the same
// text.
int32_t unsubscribe_address(const char* address, list_definition* list, char* error_out, int32_t quiet) {
    if (!lock_list(list->name, kLockWait)) {
        put(error_out, "Unable to access list - try again later.");
        return -1;
    }
    membership_handle* members = open_membership_file(list, 0);
    if (!members) {
        unlock_list(list->name);
        put(error_out, "Error opening list file.");
        return -1;
    }
    member_record member{};
    member.size = sizeof member;
    bool found = find_member(members, &member, address) == 1;
    bool deleted = found && delete_member(members, address) == 1;
    close_membership_file(members);
    unlock_list(list->name);
    if (!deleted) {
        put(error_out, "Not a current subscriber.");
        return -1;
    }
    if (!quiet && list->farewell[0]) send_list_file(list, &member, 1);
    return 0;
}

int32_t set_subscription_options(list_definition* list, const char* address, const char* option, char* message_out) {
    char word[32] = "";
    const char* rest = skip_blanks(option ? option : "");
    size_t length = std::strcspn(rest, " \t");
    // Cutting the word to 31 characters cannot make a wrong word match, since the longest option
    // has 8.
    std::snprintf(word, sizeof word, "%.*s", static_cast<int>(length < 31 ? length : 31), rest);
    const char* value = skip_blanks(rest + length);
    // "N" and "NO" begin all three NO forms, so those need at least three letters: "NOM" names
    // NOMAIL, while "M" is enough for MAIL.
    enum { NONE, DIGEST, NODIGEST, MAIL, NOMAIL, REPRO, NOREPRO, VACATION } chosen = NONE;
    // The NO forms first: "NO" alone is no option.
    if (option_is(word, "NODIGEST") && length > 2) chosen = NODIGEST;
    else if (option_is(word, "NOMAIL") && length > 2) chosen = NOMAIL;
    else if (option_is(word, "NOREPRO") && length > 2) chosen = NOREPRO;
    else if (option_is(word, "DIGEST")) chosen = DIGEST;
    else if (option_is(word, "MAIL")) chosen = MAIL;
    else if (option_is(word, "REPRO")) chosen = REPRO;
    else if (option_is(word, "VACATION")) chosen = VACATION;
    if (chosen == NONE) {
        std::snprintf(message_out, 128, "Unrecognized list option '%.20s'.", rest);
        return 0;
    }
    // Refused before the lock is taken, so the membership file is not touched.
    if (chosen == DIGEST && !list->digest_name[0]) {
        put(message_out, "This list does not support digests.");
        return 0;
    }
    // atoi reads the leading digits and gives 0 when there are none: "VACATION 14 days" means 14,
    // while "VACATION" alone is refused below.
    int days = chosen == VACATION ? std::atoi(value) : 0;
    if (chosen == VACATION && days <= 0) {
        std::snprintf(message_out, 128, "Unrecognized list option '%.20s'.", rest);
        return 0;
    }
    if (!lock_list(list->name, kLockWait)) {
        put(message_out, "Unable to access list - try again later.");
        return 0;
    }
    membership_handle* members = open_membership_file(list, 0);
    if (!members) {
        unlock_list(list->name);
        put(message_out, "Error opening list file (configuration error).");
        return 0;
    }
    member_record member{};
    member.size = sizeof member;
    int32_t result = 0;
    // find_member can also return a barred address, hence the status test that follows; without it
    // MAIL would turn the exclusion into an active membership.
    if (find_member(members, &member, address) != 1) {
        put(message_out, "Not a current subscriber.");
    } else if (member.status == MEMBER_EXCLUDED) {
        put(message_out, "This address has been barred - cannot alter settings.");
    } else {
        // The changes are made to the copy in memory and reach the file through update_member
        // below. DIGEST, NODIGEST, REPRO and NOREPRO leave the status alone, so a member on
        // vacation stays so.
        switch (chosen) {
        case DIGEST: member.options[0] = 'D'; break;
        case NODIGEST: member.options[0] = '-'; break;
        // Setting the status outright ends NOMAIL, a vacation and an automatic disabling alike.
        case MAIL: member.status = MEMBER_ACTIVE; member.options[2] = '-'; break;
        case NOMAIL: member.status = MEMBER_NOMAIL; break;
        case REPRO: member.options[1] = '-'; break;
        case NOREPRO: member.options[1] = 'N'; break;
        case VACATION:
            member.status = MEMBER_VACATION;
            date_after_days(&member.until.date, days);
            break;
        default: break;
        }
        result = update_member(members, &member) == 1;
        put(message_out, result ? "Subscription options successfully updated." : "Error updating subscriber information.");
    }
    close_membership_file(members);
    unlock_list(list->name);
    return result;
}

// Returns out, so the call can stand directly as an argument; a status value not listed still gets
// a text.
char* member_status_text(char* out, const member_record* member) {
    char date[64] = "";
    switch (member->status) {
    case MEMBER_DELETED: put(out, "Deleted"); break;
    case MEMBER_ACTIVE: put(out, "Active, normal subscription"); break;
    case MEMBER_NOMAIL: put(out, "Not receiving distributions"); break;
    case MEMBER_VACATION:
        format_packed_date_short(date, sizeof date, &member->until.date, SHORT_DATE_NO_TIME | SHORT_DATE_FULL_YEAR);
        std::snprintf(out, 128, "Not receiving distributions until %s", date);
        break;
    case MEMBER_EXCLUDED: put(out, "Excluded from list membership"); break;
    case MEMBER_DISABLED: put(out, "Auto-disabled by List processor (VERP)"); break;
    default: put(out, "[Unknown status]"); break;
    }
    return out;
}
