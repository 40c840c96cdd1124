// The robot's commands about the users of this host: LOOKUP lists the local
// users that match a pattern, VERIFY tells how an address is delivered here,
// FINGER reports on one local user.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/pattern/match.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_run.h"
#include "mailcore/store/robot/robot_settings.h"
#include "mailcore/store/templates/notification_template.h"

namespace {

constexpr int kNameSize = 128;

// A file that cannot be opened gives an empty string. The limit is tested before each read, so the
// result can exceed kRobotReplyLimit by up to one block.
std::string read_whole_file(const char* path) {
    std::string text;
    if (FILE* in = counted_fopen(path, "rb")) {
        char block[4096];
        size_t n;
        while (text.size() <= kRobotReplyLimit && (n = std::fread(block, 1, sizeof block, in)) > 0) text.append(block, n);
        counted_fclose(in);
    }
    return text;
}

// Unlike group_test_passes, an answer of -1 counts as not being a member, so without a directory
// module NOMAIL hides nobody while MAILUSERS admits everybody.
bool in_group(const char* host, const char* user, const char* group) {
    return check_user_group(host, user, group) > 0;
}

// Without a directory module there are no groups: every test passes.
bool group_test_passes(const char* host, const char* user, const char* group) {
    int answer = check_user_group(host, user, group);
    return answer == -1 || answer > 0;
}

void write_lookup_lines(FILE* out, const std::string& pattern, const std::string& domain) {
    char name[kNameSize], address[kNameSize], full_name[kNameSize];
    void* context = nullptr;
    // The first user arrives with this call, so the loop handles the current user before it asks
    // for the next.
    int more = begin_user_enumeration(domain.c_str(), "*", name, sizeof name, address, sizeof address, full_name,
                                      sizeof full_name, &context);
    while (more > 0) {
        bool wanted = match_pattern(pattern.c_str(), name) && !in_group(domain.c_str(), name, "NOMAIL") &&
                      group_test_passes(domain.c_str(), name, "MAILUSERS");
        if (wanted) {
            user_info info{};
            get_user_info(name, domain.c_str(), &info);
            std::string target = info.forward_to[0] ? info.forward_to : address[0] ? address : name;
            if (target.find('@') == std::string::npos) target += "@" + domain;
            std::fprintf(out, "  %-30.30s  %s\r\n", full_name[0] ? full_name : "(Name unknown)", target.c_str());
        }
        more = next_user(name, sizeof name, address, sizeof address, full_name, sizeof full_name, context);
    }
    // The enumeration is closed whenever a context was handed out, even if it yielded no user.
    if (context) end_user_enumeration(context);
}

}  // namespace

// Works in two stages: the matching users are written to a scratch file, then the configured
// template is expanded around that file into a second temporary file, whose text becomes the
// answer. Failures before that point end in robot_fail.
void robot_lookup(robot_run& run) {
    if (run.argument.empty()) return robot_fail(run, "Lookup parameter error.");
    const std::string& template_path = robot_config().lookup_file;
    if (template_path.empty() || path_kind(template_path.c_str()) != 1)
        return robot_fail(run, "Lookup function unavailable.");
    char scratch[MAX_PATH], name[32], result[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    if (!scratch[0]) std::snprintf(scratch, sizeof scratch, "%s", base_directory());
    std::snprintf(name, sizeof name, "%lX.TMP", static_cast<unsigned long>(GetTickCount()));
    FILE* out = join_path(result, sizeof result, scratch, name) ? counted_fopen(result, "wb") : nullptr;
    if (!out) return robot_fail(run, "File creation error.");
    // The domain searched is the one the request was addressed to, or this host's own name when
    // the recipient has no '@'.
    size_t at = run.to.find('@');
    std::string domain = at == std::string::npos ? local_mail_config().myname : run.to.substr(at + 1);
    write_lookup_lines(out, run.argument, domain);
    // The list must be closed before the template is expanded, since its last lines may still sit
    // in the stream's buffer.
    counted_fclose(out);
    // The template makes a whole notice, header lines included: its text
    // after the header is the answer.
    char notice[MAX_PATH];
    bool ok = make_temp_file_name(notice, sizeof notice) &&
              expand_notification_template(template_path.c_str(), notice, result, run.job, nullptr) != TEMPLATE_NOT_OPENED;
    // The list is needed only for the expansion, so it goes whether or not that worked. The notice
    // has to be read before it is deleted in turn.
    std::remove(result);
    std::string text = ok ? read_whole_file(notice) : "";
    std::remove(notice);
    if (!ok) return robot_fail(run, "Lookup function unavailable.");
    // The text counts as having a header when its first character outside letters, digits and
    // hyphens is a colon that is not at the very start. "Subject: Users" stops at 7 on a colon;
    // "Dear user" stops at 4 on a space and is sent whole.
    size_t name_end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-");
    bool has_header = name_end != std::string::npos && name_end > 0 && text[name_end] == ':';
    size_t body = text.find("\r\n\r\n");
    // The 4 skips the two line ends that close the header. A text without a blank line is left
    // uncut.
    if (has_header && body != std::string::npos) text = text.substr(body + 4);
    robot_answer(run, text);
}

// One classify_address call decides the reply, and every outcome is an ordinary answer, including
// an unknown address.
void robot_verify(robot_run& run) {
    char user[kResolvedUserSize], host[kResolvedHostSize];
    int kind = classify_address(run.argument.c_str(), user, host);
    std::string body = text_printf("Verification response for address -\r\n\r\n     <%s>\r\n\r\n", run.argument.c_str());
    if (kind == ADDRESS_LOCAL) {
        // The result of find_user is not tested, so the name starts out empty to have something
        // printable in either case.
        char full_name[kNameSize] = "";
        find_user(host, user, nullptr, 0, nullptr, 0, full_name, sizeof full_name);
        body += text_printf("Address OK, mailbox \"%s\", identity \"%s\".\r\n", user, full_name);
    } else {
        // The last text catches every kind not named here.
        const char* text = kind == ADDRESS_ALIASED     ? "Address is forwarded to a non-local destination.\r\n"
                           : kind == ADDRESS_NON_LOCAL ? "Address is not local.\r\n"
                           : kind == ADDRESS_REFUSED   ? "Address unknown at this site, or malformed.\r\n"
                                                       : "Cannot determine status of address.\r\n";
        body += text;
    }
    robot_answer(run, body);
}

// The conditions run in order and each depends on the ones before: only a local address has a
// mailbox path to ask for, and only then is the user looked up, which also fills full_name for the
// report. Whichever branch is taken, one answer is sent at the end.
void robot_finger(robot_run& run) {
    char user[kResolvedUserSize], host[kResolvedHostSize];
    int kind = classify_address(run.argument.c_str(), user, host);
    std::string text;
    char mailbox[MAX_PATH];
    char full_name[kNameSize] = "";
    if (kind == ADDRESS_REFUSED) {
        text = "Finger: address unknown at this site, or malformed.\r\n";
    } else if (kind != ADDRESS_LOCAL) {
        text = "Finger: address is not local - cannot supply information.\r\n";
    } else if (get_mailbox_path(mailbox, user, host) != 1) {
        text = "Finger: unable to get user mailbox information.\r\n";
    } else if (!find_user(host, user, nullptr, 0, nullptr, 0, full_name, sizeof full_name)) {
        text = "Finger: error getting user information.\r\n";
    } else {
        // Cleared first, so fields that get_user_info leaves alone read as mail enabled, no
        // forwarding and confirmations accepted.
        user_info info{};
        get_user_info(user, host, &info);
        char part[512];
        // A long argument is cut to fit the buffer. The last %s completes "disabled" or "enabled".
        std::snprintf(part, sizeof part, "[%s]\r\nIn real life: %s\r\nMail is %sabled", run.argument.c_str(),
                      full_name[0] ? full_name : "[No identification]", (info.flags & USER_MAIL_DISABLED) ? "dis" : "en");
        text = part;
        if (info.forward_to[0]) text += std::string(", forwarding to ") + info.forward_to + ".\r\n";
        else text += ".\r\n";
        text += std::string("Will ") + ((info.flags & USER_NO_NOTICE) ? "not " : "") +
                "accept requests for confirmation of reading.\r\n\r\n";
        char profile[MAX_PATH];
        FILE* in = join_path(profile, sizeof profile, mailbox, "PROFILE") ? counted_fopen(profile, "r") : nullptr;
        if (!in) {
            text += "No profile information.\r\n";
        } else {
            char line[512];
            // Line ends are normalised to CR LF. A profile line longer than 511 characters comes
            // out as several lines.
            while (std::fgets(line, sizeof line, in)) {
                line[std::strcspn(line, "\r\n")] = '\0';
                text += std::string(line) + "\r\n";
            }
            counted_fclose(in);
        }
    }
    robot_answer(run, "Finger information\r\n\r\n" + text);
}
