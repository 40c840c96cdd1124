/*
 * Runs subscriptions that the subscriber must confirm by mail. The first half reserves a random
 * ID, mails it to the address and stores the request in a file named after the ID in the scratch
 * directory. The second half finds that file again by the ID, checks that the reply comes from the
 * stored address and adds the member. The request file is the only state the two halves share, so
 * its line prefixes must agree in the writer and the reader.
 */
#include "mailcore/store/lists/subscription_confirmation.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/secure_random.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_template.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

constexpr int kIdTries = 20;
constexpr int kLockWait = 3;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// out must hold MAX_PATH bytes. The ID becomes part of a file name, so one from outside has to
// pass is_confirmation_id first.
bool pending_path(char* out, const char* id) {
    char scratch[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    if (!scratch[0]) return false;
    char name[32];
    std::snprintf(name, sizeof name, "%s.SUB", id);
    return join_path(out, MAX_PATH, scratch, name) != nullptr;
}

// A new id whose request file is created empty at once, so that no other
// request can take it. 1, or 0 after 20 ids that were taken (or no source).
int reserve_id(char* id_out, char* path_out) {
    for (int attempt = 0; attempt < kIdTries; ++attempt) {
        unsigned char bytes[8];
        if (!secure_random_bytes(bytes, sizeof bytes)) return 0;
        // Each byte gives two digits and a terminator that the next pair overwrites: 0x0A becomes
        // "0A". Eight bytes make 16 digits, so id_out needs 17 bytes.
        for (int i = 0; i < 8; ++i) std::snprintf(id_out + 2 * i, 3, "%02X", bytes[i]);
        if (!pending_path(path_out, id_out)) return 0;
        // CREATE_NEW tests and creates in one step: an existing file makes the call fail, and the
        // loop draws another ID.
        HANDLE file = CreateFileA(path_out, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        restrict_file_access(path_out);
        return 1;
    }
    return 0;
}

bool write_pending(const char* path, const list_definition* list, const char* address, const char* name,
                   const char* password) {
    FILE* file = counted_fopen(path, "w");
    if (!file) return false;
    std::fprintf(file, "LI:%s\n", list->name);
    std::fprintf(file, "AD:%s\n", address);
    // "-" stands for no name and is turned back into an empty one when the request is completed.
    if (!name || !name[0] || name[0] == ' ') std::fprintf(file, "UN:-\n");
    else std::fprintf(file, "UN:%s\n", name);
    if (password && *password) std::fprintf(file, "PW:%s\n", password);
    // Flushing first brings out write errors that would otherwise show up only at the close.
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    counted_fclose(file);
    return ok;
}

// Keeps a name on one line of the request file: "Ann", a newline and "PW:x" become "Ann PW:x"
// instead of adding a password line.
std::string one_line(const char* text) {
    std::string value = text ? text : "";
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

}  // namespace

int is_confirmation_id(const char* text) {
    if (!text) return 0;
    // The terminator is not a hex digit, so a short text ends the loop before anything past its
    // end is read.
    for (int i = 0; i < kConfirmationIdLength; ++i)
        if (!is_hex(text[i])) return 0;
    return text[kConfirmationIdLength] == '\0';
}

// Takes the text between the first two # signs, the form the subject of the confirmation mail
// gives it. id_out needs kConfirmationIdLength + 1 bytes and stays empty unless the ID is valid.
int confirmation_id_from_subject(const char* subject, char* id_out) {
    id_out[0] = '\0';
    const char* open = subject ? std::strchr(subject, '#') : nullptr;
    const char* close = open ? std::strchr(open + 1, '#') : nullptr;
    if (!close || close - open - 1 != kConfirmationIdLength) return 0;
    char id[kConfirmationIdLength + 1];
    std::memcpy(id, open + 1, kConfirmationIdLength);
    id[kConfirmationIdLength] = '\0';
    if (!is_confirmation_id(id)) return 0;
    std::memcpy(id_out, id, sizeof id);
    return 1;
}

// Returns 1 when the request was mailed, 0 when the template could not be expanded, -1 without a
// list, scratch directory or lock, -2 for a bad address, -3 when no ID could be reserved or the
// mail was not accepted, and -255 for a barred address.
int32_t begin_subscription_confirmation(list_definition* list, const char* address, const char* name,
                                        const char* password) {
    char scratch[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    if (!list || !scratch[0]) return -1;
    if (!address || !address[0] || !is_member_address(address)) return -2;
    char web[260];
    list_web_address(web, sizeof web);
    if (!lock_list(list->name, kLockWait)) return -1;
    // Read-only mode creates no file; when the open fails, the request goes on without the barred
    // check. An address that is already a member is not stopped here but reported at completion.
    if (membership_handle* members = open_membership_file(list, 1)) {
        member_record found{};
        found.size = sizeof found;
        int barred = find_member(members, &found, address) == 1 && found.status == MEMBER_EXCLUDED;
        close_membership_file(members);
        if (barred) {
            unlock_list(list->name);
            return -255;
        }
    }
    char template_path[MAX_PATH];
    // The list's own template comes first. Otherwise CONFIRMW.TOL is used when bit 2 of
    // list_headers is set and a web address exists, else CONFIRMS.TOL.
    if (list->cs_template[0]) {
        std::snprintf(template_path, sizeof template_path, "%s", list->cs_template);
    } else {
        char file[16];
        std::snprintf(file, sizeof file, "CONFIRM%c.TOL", (list->list_headers & 2) && web[0] ? 'W' : 'S');
        base_dir_path(template_path, sizeof template_path, file);
    }
    char id[kConfirmationIdLength + 1], pending[MAX_PATH];
    // The ID must exist before the template is expanded, since it goes into the mail text, the
    // link and the subject. From here on, failures have to remove the reserved file.
    if (!reserve_id(id, pending)) {
        unlock_list(list->name);
        return -3;
    }
    const std::string host = local_mail_config().myname;
    std::string confirm_address = web[0] ? std::string(web) + "/mlss/ConfirmSubs?id=" + id : std::string();
    std::string safe_name = one_line(name);
    const char* parameters[10] = {list->name, host.c_str(), list->title, list->moderator, id,
                                  address,    safe_name.c_str(), confirm_address.c_str(), nullptr, nullptr};
    char temp[MAX_PATH];
    int expanded = make_temp_file_name(temp, sizeof temp) ? expand_list_template(template_path, temp, parameters) : 0;
    unlock_list(list->name);
    if (!expanded) {
        std::remove(temp);
        std::remove(pending);
        return 0;
    }
    const std::string robot = local_mail_config().robot_name.empty() ? "postmaster" : local_mail_config().robot_name;
    char from[300], subject[200];
    std::snprintf(from, sizeof from, "%s <%s@%s>", "Mail Server", robot.c_str(), host.c_str());
    std::snprintf(subject, sizeof subject, "Mailing list '%s', subscription ID #%s#", list->name, id);
    int sent = submit_list_message(from, nullptr, address, subject, temp, expanded == 2);
    std::remove(temp);
    if (!sent) {
        std::remove(pending);
        return -3;
    }
    // The request was mailed: a request file that cannot be written makes the
    // reply fail later, and is not worth a second mail now.
    write_pending(pending, list, address, safe_name.c_str(), password);
    return 1;
}

// Returns 1 when the member was added, 0 when already a member, -1 for an unknown request, a reply
// from another address or a barred one, and -2 when the list cannot be found, locked or opened or
// the write failed.
int32_t complete_subscription_confirmation(list_definition* list_out, member_record* member_out, const char* id,
                                           const char* reply_address) {
    char path[MAX_PATH];
    if (!is_confirmation_id(id) || !reply_address || !pending_path(path, id)) return -1;
    FILE* file = counted_fopen(path, "r");
    if (!file) return -1;
    char list_name[128] = "", address[128] = "", name[80] = "", password[48] = "";
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        strip_line_end(line);
        if (std::strncmp(line, "LI:", 3) == 0) std::snprintf(list_name, sizeof list_name, "%s", line + 3);
        else if (std::strncmp(line, "AD:", 3) == 0) std::snprintf(address, sizeof address, "%s", line + 3);
        else if (std::strncmp(line, "UN:", 3) == 0) std::snprintf(name, sizeof name, "%s", line + 3);
        else if (std::strncmp(line, "PW:", 3) == 0) std::snprintf(password, sizeof password, "%s", line + 3);
    }
    counted_fclose(file);
    char replied[128];
    // A request file that was reserved but not filled has no address and is refused here.
    if (!address[0] || !extract_address(replied, reply_address, sizeof replied) ||
        compare_text_nocase(replied, address) != 0) {
        return -1;
    }
    // A password may follow the list name after a colon and replaces one from a PW line: "news:
    // abc" gives list news and password abc.
    if (char* colon = std::strchr(list_name, ':')) {
        *colon = '\0';
        std::snprintf(password, sizeof password, "%s", skip_blanks(colon + 1));
    }
    list_definition list;
    char error[128];
    if (find_list(&list, list_name, 0, address, error, nullptr) != 0) return -2;
    member_record member{};
    member.size = sizeof member;
    init_member_record(&member, address, std::strcmp(name, "-") == 0 ? "" : name);
    std::snprintf(member.password, sizeof member.password, "%s", password);
    if (list.digest_default) member.options[0] = 'D';
    if (!lock_list(list.name, kLockWait)) return -2;
    int added = -1;
    if (membership_handle* members = open_membership_file(&list, 0)) {
        added = add_member(members, &member);
        close_membership_file(members);
    }
    unlock_list(list.name);
    if (list_out) *list_out = list;
    if (member_out) {
        // The caller's size limits the copy, with 0 meaning the whole record. It is put back
        // afterwards because the copy overwrites the size field.
        uint32_t size = member_out->size ? member_out->size : sizeof member;
        std::memcpy(member_out, &member, size < sizeof member ? size : sizeof member);
        member_out->size = size;
    }
    // A final answer uses up the request. After -2 the file stays, so the same reply can be tried
    // again.
    switch (added) {
    case 1: std::remove(path); return 1;
    case 0: std::remove(path); return 0;
    case -2: std::remove(path); return -1;
    default: return -2;
    }
}
