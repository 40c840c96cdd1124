#include "mailcore/store/lists/verp_bounce.h"

#include <cstdio>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/text/case_fold.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/lists/verp_address.h"

namespace {

constexpr char kNoBounces = '-';
constexpr int kCounterLimit = 26;  // the count stops at Z
constexpr int kListLockWait = 3;

void log_action(const list_definition& list, const member_record& member, bool unsubscribed) {
    std::string path = verp_log_path(list.list_id);
    if (path.empty()) return;
    FILE* log = counted_fopen(path.c_str(), "ab");
    if (!log) return;
    char date[64];
    packed_date now{};
    get_packed_date(&now);
    format_packed_date(0, date, &now);
    std::fprintf(log, "%s: %s", date, member.address);
    if (member.name[0]) std::fprintf(log, " (%s)", member.name);
    std::fputs(unsubscribed ? " unsubscribed\n" : " suspended\n", log);
    counted_fclose(log);
}

// Counts the bounce against the active member with that address.
void count_bounce(list_definition& list, const std::string& address) {
    membership_handle* members = open_membership_file(&list, 0);
    if (!members) return;
    member_record member{};
    member.size = sizeof member;
    bool found = false;
    seek_membership_file(members, -1);
    while (read_next_member(members, &member, 2) == 1) {
        if (compare_text_nocase(member.address, address.c_str()) == 0) {
            found = true;
            break;
        }
    }
    if (found) {
        char counter = member.options[2];
        if (counter == kNoBounces || counter < 'A' || counter > 'Z') counter = 'A';
        int errors = counter < 'Z' ? counter - 63 : kCounterLimit;
        if (list.verp_mode == 2 || list.verp_maxerrs < errors) {
            bool unsubscribe = (list.verp_flags & 0x1) != 0;
            if (unsubscribe) {
                member.status = MEMBER_DELETED;
            } else {
                member.status = MEMBER_DISABLED;
                member.options[2] = kNoBounces;
            }
            if (list.verp_flags & 0x100) log_action(list, member, unsubscribe);
        } else {
            member.options[2] = static_cast<char>(errors + 64);
        }
        update_member(members, &member);
    }
    close_membership_file(members);
}

}  // namespace

std::string verp_log_path(int list_id) {
    char scratch[MAX_PATH], name[32], path[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    std::snprintf(name, sizeof name, "%d.MVR", list_id);
    if (!join_path(path, sizeof path, scratch[0] ? scratch : base_directory(), name)) return "";
    return path;
}

int handle_verp_bounce(job_record*, const char* address, const char*) {
    verp_fields fields;
    verp_parse_result parsed = parse_verp_address(address, &fields);
    if (parsed == VERP_NOT_VERP) return 0;
    if (parsed != VERP_GENUINE) return 1;
    list_definition list{};
    if (!find_list_by_id(&list, fields.list_id, nullptr)) return 1;
    if (lock_list(list.name, kListLockWait) != 1) return 1;
    count_bounce(list, fields.member);
    unlock_list(list.name);
    return 1;
}
