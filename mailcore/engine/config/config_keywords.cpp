/*
 * Turns section, key and value texts into fields of the current core configuration. Constant
 * tables describe each keyword of three sections by kind, field offset, default and limits, so a
 * few store functions serve them all. apply_ini_keyword finds the section first: groups, domains
 * and rewrites go to lists, while other keys are looked up in their section's table and stored
 * according to their kind. The store functions use the limits but do not read the defaults.
 */
#include "mailcore/engine/config/config_keywords.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "mailcore/engine/config/config_alloc_ids.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/network/tls_binding.h"

namespace {

// An offset lets a constant row name a field before any configuration object is at hand; the store
// functions turn it back into a pointer.
#define FIELD(field) offsetof(core_config, field)

// A maximum of 0 means no upper limit, and the default minimum of INT32_MIN lets every 32-bit
// value through.
constexpr config_keyword number(const char* name, size_t offset, int32_t value, int32_t minimum = INT32_MIN,
                                int32_t maximum = 0) {
    return {name, KW_NUMBER, offset, value, nullptr, minimum, maximum, false, 0};
}
// A limit of 0 leaves the text uncut; otherwise it is the greatest length kept, without the NUL.
constexpr config_keyword text(const char* name, size_t offset, int32_t limit = 0,
                              const char* value = nullptr) {
    return {name, KW_TEXT, offset, 0, value, 0, 0, false, limit};
}
constexpr config_keyword upper_text(const char* name, size_t offset) {
    return {name, KW_UPPER_TEXT, offset, 0, nullptr, 0, 0, false, 0};
}
// Such a keyword is accepted without effect: apply_ini_keyword returns 1 for it, but 0 for a key
// that has no row.
constexpr config_keyword ignored(const char* name) {
    return {name, KW_IGNORED, 0, 0, nullptr, 0, 0, false, 0};
}

// The retry count of a job is written with two digits in its control file
// and 99 marks the count as cut; 98 keeps every real count below that.
constexpr int32_t kMostRetries = 98;

const config_keyword general_keywords[] = {
    number("DEBUG", FIELD(debug), 0),
    ignored("FILE_API"),
    text("MYNAME", FIELD(myname)),
    upper_text("MAILQUEUE", FIELD(mailqueue)),
    text("TIMEZONE", FIELD(timezone), 14),
    upper_text("SMTPQUEUE", FIELD(smtpqueue)),
    upper_text("NEWMAIL_PATH", FIELD(newmail_path)),
    {"SECONDARY_QUEUE", KW_SECONDARY_QUEUE, FIELD(secondary_queues), 0, nullptr, 0, 0, false, 0},
};

// RETRYPERIOD is given in minutes and stored in seconds, and its minimum of 60 applies after the
// conversion: 5 is stored as 300, 0 as 60. MAXRETRIES is pulled into its range, so 1 becomes 2 and
// 120 becomes 98. An ALERT_INTERVAL below 240 is dropped and the field keeps its value.
const config_keyword tolvane_keywords[] = {
    text("FAILFILE", FIELD(failfile)),
    text("CONFIRMFILE", FIELD(confirmfile)),
    text("LOGFILE", FIELD(logfile)),
    number("LOGWIDTH", FIELD(logwidth), 30),
    text("ALIASFILE", FIELD(aliasfile)),
    text("SYNFILE", FIELD(synfile)),
    text("LISTFILE", FIELD(listfile)),
    text("BITNETHOST", FIELD(bitnethost)),
    number("POLL", FIELD(poll), 10),
    text("SCRATCH", FIELD(scratch)),
    number("RETURNLINES", FIELD(returnlines), 15),
    text("POSTMASTER", FIELD(postmaster)),
    ignored("SWITCH"),
    number("SWAPIDS", FIELD(swapids), 1),
    number("RETPATH", FIELD(retpath), 1),
    number("BROADCAST", FIELD(broadcast), 1),
    number("GULLIBLE", FIELD(gullible), 0),
    number("ZF_NOTIFY", FIELD(zf_notify), 1),
    number("RECEIPTS", FIELD(receipts), 1),
    number("MAXHOPS", FIELD(maxhops), 30),
    number("CHANGE_OWNER", FIELD(change_owner), 0),
    text("NOTICEBOARDS", FIELD(noticeboards)),
    text("NB_NAME", FIELD(nb_name)),
    number("AUTOMAINTENANCE", FIELD(automaintenance), 0),
    number("MAILBOX_MODE", FIELD(mailbox_mode), 0),
    number("HARD_QUIT", FIELD(hard_quit), 0),
    number("AUTO_TZONE", FIELD(auto_tzone), 1),
    number("LOGLEVEL", FIELD(loglevel), 15),
    number("LOGMAX", FIELD(logmax), 100),
    {"RETRYPERIOD", KW_MINUTES, FIELD(retryperiod), 1800, nullptr, 60, 0, false, 0},
    number("MAXRETRIES", FIELD(maxretries), 16, 2, kMostRetries),
    number("TWOPASSES", FIELD(twopasses), 1),
    number("AUTOADDRESS", FIELD(autoaddress), 0),
    number("DAILY_EXIT", FIELD(daily_exit), 0),
    number("NO_AREPLY", FIELD(no_areply), 0),
    number("ALT_FORWARD", FIELD(alt_forward), 0),
    number("MAINT_HOUR", FIELD(maint_hour), 2),
    number("MAINT_MIN", FIELD(maint_min), 0),
    number("RETRY_MODE", FIELD(retry_mode), 0),
    number("LOCAL_DSNS", FIELD(local_dsns), 1),
    number("DSN_TIME1", FIELD(dsn_time1), 10800),
    number("DSN_TIME2", FIELD(dsn_time2), 86400),
    number("DSN_TIME3", FIELD(dsn_time3), 259200),
    number("HOST_IN_TITLE", FIELD(host_in_title), 0),
    number("LINGERING", FIELD(lingering), 0),
    number("LINGER_TIMEOUT", FIELD(linger_timeout), 60),
    text("ALERT_HOST", FIELD(alert_host), 59, kDefaultAlertHost),
    {"ALERT_INTERVAL", KW_NUMBER, FIELD(alert_interval), 720, nullptr, 240, 0, true, 0},
    number("ALERT_FLAGS", FIELD(alert_flags), 3),
    text("ALERT_USERS", FIELD(alert_users)),
    text("ALERT_ACCOUNT", FIELD(alert_account), 63),
    text("ALERT_PASSWORD", FIELD(alert_password), 63),
    text("KEYSET_PASSWORD", FIELD(keyset_password), 127, kDefaultKeysetPassword),
};

const config_keyword statistics_keywords[] = {
    number("STATFLAGS", FIELD(statflags), 0),
    text("STATFILES", FIELD(statfiles)),
    text("STATMAIL", FIELD(statmail)),
    number("STF_HOURS", FIELD(stf_hours), 24),
    number("STM_HOURS", FIELD(stm_hours), 24),
};

#undef FIELD

// Reading stops at the first character that is not a digit: "30 lines" gives 30, and text without
// a number gives 0. On Windows long has 32 bits, so a number out of range ends at the nearest
// limit.
int32_t decimal_value(const char* value) {
    return static_cast<int32_t>(strtol(value, nullptr, 10));
}

void store_number(core_config& config, const config_keyword& keyword, const char* value) {
    // Held in 64 bits so that the product with 60 cannot overflow before the limits are checked.
    int64_t number = decimal_value(value);
    if (keyword.kind == KW_MINUTES) number *= 60;
    if (number < keyword.minimum) {
        // Leaves the field as it was instead of raising the number to the minimum.
        if (keyword.ignore_below) return;
        number = keyword.minimum;
    }
    if (keyword.maximum && number > keyword.maximum) number = keyword.maximum;
    // Needed for minutes: 40000000 gives 2400000000, which is stored as 2147483647.
    if (number > INT32_MAX) number = INT32_MAX;
    *keyword_number(config, keyword) = static_cast<int32_t>(number);
}

// The old text goes first, so an empty value or a failed copy leaves the field null. The value
// must therefore not be the field's own text.
void store_text(core_config& config, const config_keyword& keyword, const char* value) {
    char** field = keyword_text(config, keyword);
    tracked_free(*field);
    *field = nullptr;
    if (!*value) return;
    *field = tracked_strdup(value, kConfigTextAlloc);
    if (!*field) return;
    // Cuts the copy in place, so the caller's text stays whole: TIMEZONE, with a limit of 14,
    // keeps its first 14 bytes.
    if (keyword.text_limit && strlen(*field) > static_cast<size_t>(keyword.text_limit)) {
        (*field)[keyword.text_limit] = '\0';
    }
    if (keyword.kind == KW_UPPER_TEXT) CharUpperA(*field);
}

// The target must have room for kConfigFieldSize bytes; longer text is cut to one less and still
// ends with a NUL.
void copy_field(char* out, const char* text) { lstrcpynA(out, text, kConfigFieldSize); }

// Each value adds one more directory rather than replacing the last; an empty value removes them
// all.
void append_secondary_queue(core_config& config, const char* value) {
    if (!*value) {
        dlist_clear(&config.secondary_queues);
        return;
    }
    secondary_queue_entry entry{};
    copy_field(entry.directory, value);
    dlist_append(&config.secondary_queues, &entry, kConfigEntryAlloc);
}

void append_pair(list_header* list, const char* key, const char* value) {
    key_value_entry entry{};
    // The key "*" is stored as an empty key. apply_ini_keyword does not pass empty keys on, so the
    // two cannot be confused.
    copy_field(entry.key, strcmp(key, "*") == 0 ? "" : key);
    copy_field(entry.value, value);
    dlist_append(list, &entry, kConfigEntryAlloc);
}

void append_group(core_config& config, const char* key, const char* value) {
    group_entry entry{};
    copy_field(entry.name, key);
    // Only the first slash divides: "alpha/mail/staff" gives host "alpha" and path "mail/staff".
    // Without a slash the host stays empty.
    if (const char* slash = strchr(value, '/')) {
        size_t host_length = static_cast<size_t>(slash - value);
        // memcpy adds no NUL, so the last byte of the zeroed entry is kept free to end the host.
        if (host_length >= sizeof entry.host) host_length = sizeof entry.host - 1;
        memcpy(entry.host, value, host_length);
        copy_field(entry.path, slash + 1);
    } else {
        copy_field(entry.path, value);
    }
    dlist_append(&config.groups, &entry, kConfigEntryAlloc);
}

}  // namespace

// The count is set on every path, also with the null result, so a caller can loop over it without
// testing the pointer.
const config_keyword* config_keywords(config_section section, int* count) {
    switch (section) {
    case SECTION_GENERAL:
        *count = static_cast<int>(std::size(general_keywords));
        return general_keywords;
    case SECTION_TOLVANE:
        *count = static_cast<int>(std::size(tolvane_keywords));
        return tolvane_keywords;
    case SECTION_STATISTICS:
        *count = static_cast<int>(std::size(statistics_keywords));
        return statistics_keywords;
    default:
        *count = 0;
        return nullptr;
    }
}

// Case is ignored. Sections without a table have a count of 0 and end in null.
const config_keyword* find_config_keyword(config_section section, const char* name) {
    int count = 0;
    const config_keyword* keywords = config_keywords(section, &count);
    for (int i = 0; i < count; ++i) {
        if (_stricmp(keywords[i].name, name) == 0) return &keywords[i];
    }
    return nullptr;
}

config_section find_config_section(const char* name) {
    static const struct {
        const char* header;
        config_section section;
    } sections[] = {
        {"[General]", SECTION_GENERAL},       {"[Tolvane]", SECTION_TOLVANE},
        {"[Statistics]", SECTION_STATISTICS}, {"[Groups]", SECTION_GROUPS},
        {"[Domains]", SECTION_DOMAINS},       {"[Rewrite]", SECTION_REWRITE},
    };
    // Room for two brackets, 50 characters of the name and the NUL.
    char header[53];
    // The name may come with or without brackets: "general" becomes "[general]" and then matches
    // "[General]", as case is ignored.
    if (name[0] == '[') {
        lstrcpynA(header, name, sizeof header);
    } else {
        header[0] = '[';
        lstrcpynA(header + 1, name, 51);
        strcat(header, "]");
    }
    for (const auto& entry : sections) {
        if (_stricmp(entry.header, header) == 0) return entry.section;
    }
    return SECTION_UNKNOWN;
}

// Returns -1 without a section name, 0 for an unknown section or keyword, and 1 otherwise, even
// when the keyword is an ignored one.
int apply_ini_keyword(const char* section_name, const char* key, const char* value) {
    if (!section_name || !*section_name) return -1;
    if (!key) key = "";
    if (!value) value = "";
    core_config& config = current_core_config();
    config_section section = find_config_section(section_name);
    switch (section) {
    case SECTION_GROUPS:
    case SECTION_DOMAINS:
    case SECTION_REWRITE: {
        list_header* list = section == SECTION_GROUPS    ? &config.groups
                            : section == SECTION_DOMAINS ? &config.domains
                                                         : &config.rewrites;
        // A missing key or value empties the section's whole list, so new entries can replace the
        // old ones instead of joining them.
        if (!*key || !*value) {
            dlist_clear(list);
        } else if (section == SECTION_GROUPS) {
            append_group(config, key, value);
        } else {
            append_pair(list, key, value);
        }
        return 1;
    }
    case SECTION_UNKNOWN:
        return 0;
    default:
        break;
    }
    // Only the three sections with a keyword table get this far.
    const config_keyword* keyword = find_config_keyword(section, key);
    if (!keyword) return 0;
    switch (keyword->kind) {
    case KW_NUMBER:
    case KW_MINUTES:
        store_number(config, *keyword, value);
        break;
    case KW_TEXT:
    case KW_UPPER_TEXT:
        store_text(config, *keyword, value);
        break;
    case KW_SECONDARY_QUEUE:
        // This keyword fills a list, so repeating it adds up, whereas a repeated number or text
        // overwrites.
        append_secondary_queue(config, value);
        break;
    case KW_IGNORED:
        break;
    }
    return 1;
}
