// The records of the mailing lists that loaded modules receive through the
// services table: one list's settings and one member line. Their field order
// and widths are fixed; text fields are NUL-terminated and cut to their
// width.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "sdk/tolvane_module.h"

#pragma pack(push, 1)
struct list_definition {
    char name[48];  // the local part of the list's address
    char file[128];
    char moderator[80];  // the first moderator
    char title[80];
    char welcome[128];
    char farewell[128];
    uint8_t is_public;
    uint8_t is_moderator;  // set by the look-ups: moderators equal to the address asked about
    uint8_t moderated;
    uint8_t enumerate;
    uint8_t reply_to_list;
    int32_t limit;
    char errors_to[80];
    uint8_t restricted;
    int32_t fanout;
    uint8_t anonymous;  // 0, 1 (Y) logged, 2 (T) not logged
    uint8_t title_is_address;
    char digest_name[14];
    int32_t digest_maxsize;
    int32_t digest_maxwait;
    char archive[128];
    uint8_t digest_default;
    uint8_t list_headers;
    char list_help[80];
    char list_signature[128];
    uint8_t concealed;
    int32_t maximum_size;
    char password[128];
    uint8_t password_is_file;
    uint8_t confirm_subs;
    char cs_template[80];
    uint8_t mod_redirect;
    uint8_t password_posting;
    char posting_password[128];
    uint8_t p_password_file;
    uint8_t prefixing;
    char prefix_string[48];
    uint8_t encryption;
    char encryption_key[48];
    uint8_t digest_index;
    int32_t autoexpiration;
    uint8_t no_stripping;
    char sub_password[128];
    uint8_t s_password_file;
    uint8_t verp_mode;
    int32_t verp_maxerrs;
    uint32_t verp_flags;
    char verp_filename[128];
    int32_t list_id;
    char def_password[46];
    uint8_t auto_password;
    uint32_t lock_owner;  // thread id holding the list's lock, 0 when free
};

// A member date: the packed date and one spare byte.
struct member_date {
    packed_date date;
    uint8_t spare;
};

enum member_status : int32_t {
    MEMBER_DELETED = 0,   // D
    MEMBER_ACTIVE = 1,    // A
    MEMBER_NOMAIL = 2,    // N
    MEMBER_VACATION = 3,  // V, until the date in until
    MEMBER_EXCLUDED = 4,  // X, barred by the administrator
    MEMBER_DISABLED = 5,  // S, disabled by bounce processing
};
constexpr const char* kMemberStatusLetters = "DANVXS";

struct member_record {
    uint32_t size;  // set by the caller: how many bytes the readers fill (444 for all)
    uint32_t reserved;
    int32_t position;  // file position of the line, 0 when not read from the file
    int32_t status;    // member_status
    int32_t postings;
    char address[128];
    char name[80];
    char comment[128];
    char password[48];
    char options[16];  // not NUL-terminated; '-' where unset
    member_date subscribed;
    member_date last_posting;
    member_date until;
};
#pragma pack(pop)

ASSERT_RECORD_SIZE(member_record, 444);
ASSERT_RECORD_OFFSET(member_record, address, 20);
ASSERT_RECORD_OFFSET(member_record, options, 404);
ASSERT_RECORD_OFFSET(list_definition, is_public, 592);
ASSERT_RECORD_SIZE(list_definition, 1819);

constexpr int kListNameMax = 47;
constexpr int kMaxLists = 4999;
