// The actions of the rules that fire, apart from those that steer the walk.
// A failing action is reported as a system message and never stops the
// walk.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/forwarding.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/export/write_job_to_file.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/text/template_expansion.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/store/headers/rewrite_message_headers.h"
#include "mailcore/store/insertion/insert_message_text.h"
#include "mailcore/store/parts/part_files.h"
#include "mailcore/store/printing/print_options.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/rules/rule_run.h"
#include "mailcore/store/rules/saved_part_name.h"

namespace {

constexpr int kWaitTries = 480;  // every 250 ms: two minutes
constexpr int kInsertPathSize = 256;

// The format must contain exactly one string conversion, which text fills. Callers give it a
// precision to keep long names short.
void report(const char* format, const char* text) {
    write_system_message_fmt(kRuleSource, MSG_NORMAL, format, text);
}

std::string host_name() { return local_mail_config().myname; }

// Prints from a temporary export of the job, which is deleted whether or not printing worked. If
// the export fails, nothing is printed or reported.
void print_message(rule_run* run, const filter_rule& rule) {
    char path[MAX_PATH];
    if (!make_temp_file_name(path, sizeof path) || !write_job_to_file(run->job, path, 0)) return;
    print_options options{};
    options.flags = 0x4F;
    // An empty parameter is passed on as a null printer and reported as the default one.
    options.printer = rule.parameter[0] ? rule.parameter : nullptr;
    options.footer_text = "Postmaster";
    options.title = "Mail Printout";
    options.top_margin = 25;
    options.left_margin = 25;
    if (!print_attachment_summary(path, &options)) report("Filter: the message could not be printed on '%.60s'", rule.parameter[0] ? rule.parameter : "[Default Printer]");
    DeleteFileA(path);
}

// Splits the unexpanded parameter at its first colon: "smith:Lunch at 12:30" sends "Lunch at
// 12:30" to smith. Without a colon, or when smith is not a local user, nothing is sent.
void broadcast(const filter_rule& rule) {
    const char* colon = std::strchr(rule.parameter, ':');
    if (!colon) return;
    char user[kRuleParameterSize], found[256] = "";
    // The buffer is as large as the whole parameter, so the part before the colon fits.
    std::snprintf(user, sizeof user, "%.*s", static_cast<int>(colon - rule.parameter), rule.parameter);
    if (is_local_user(nullptr, user, found) > 0) send_user_broadcast(user, nullptr, colon + 1);
}

void send_message_file(const char* expanded) {
    const char* colon = std::strchr(expanded, ':');
    if (!colon) return;
    std::string address(expanded, static_cast<size_t>(colon - expanded));
    FILE* file = std::fopen(colon + 1, "r");
    if (!file) {
        report("Filter: SendMessage cannot open '%.80s'", colon + 1);
        return;
    }
    std::vector<std::string> lines;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        // Line ends are removed here and written back as CR LF when the job is filled. Lines of
        // more than 1023 characters are split.
        size_t n = std::strcspn(line, "\r\n");
        line[n] = '\0';
        lines.emplace_back(line);
    }
    std::fclose(file);
    std::string subject = "Mail System Notification";
    // Only the first line can set the subject, and it is then dropped from the body. The 8 is the
    // length of "SUBJECT:"; with nothing but blanks after it the subject is empty, not the
    // default.
    if (!lines.empty() && starts_with_nocase(lines[0].c_str(), "SUBJECT:")) {
        size_t start = lines[0].find_first_not_of(" \t", 8);
        subject = start == std::string::npos ? "" : lines[0].substr(start);
        lines.erase(lines.begin());
    }
    std::string from = "\"Mail System at " + host_name() + "\" <>";
    job_record* job = new_message_job(from.c_str(), address.c_str(), subject.c_str());
    if (!job) {
        report("Filter: SendMessage to '%.80s' failed", address.c_str());
        return;
    }
    bool ok = true;
    // After the first failed write the remaining lines are skipped. The job still goes to
    // finish_message_job, which is told of the failure through ok.
    for (const std::string& text : lines) ok = ok && job_data_printf(job, "%s\r\n", text.c_str()) >= 0;
    if (!finish_message_job(job, ok)) report("Filter: SendMessage to '%.80s' failed", address.c_str());
}

// Holds up the rule walk until the file exists, then deletes it so that a later wait needs a new
// one. If it does not appear within the tries, the walk simply goes on.
void wait_for_file(rule_run* run, const filter_rule& rule) {
    char path[kParameterPathSize];
    if (expand_command_template(path, sizeof path, rule.parameter, run->copy_path, nullptr) <= 0) return;
    for (int i = 0; i < kWaitTries; ++i) {
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(path);
            return;
        }
        Sleep(250);
    }
}

// Passes the line as the header to add and its bare name as the header to remove. "X-Tag : yes"
// yields the name "X-Tag". A line without a colon, or starting with one, is ignored.
void add_header(rule_run* run, const char* line) {
    const char* colon = std::strchr(line, ':');
    if (!colon || colon == line) return;
    std::string name(line, static_cast<size_t>(colon - line));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const char* add[] = {line, nullptr};
    const char* remove[] = {name.c_str(), nullptr};
    // The part list describes the copy as it was, so it is released before the file is rewritten.
    // Marking it stale on success makes later users go through a fresh parse.
    release_rule_parts(run);
    if (rewrite_message_headers(run->copy_path, add, remove)) {
        run->modified = true;
        run->parts_stale = true;
    }
}

// Saves the parts that the rule's attachment condition recorded as matching, at most
// kAttachmentSlots of them. A part that fails is reported and the others are still tried.
void save_attachments(rule_run* run, const filter_rule& rule) {
    if (!refresh_rule_parts(run)) return;
    msgfile_handle handle = msgfile_open(run->copy_path, 0);
    if (handle <= 0) return;
    for (uint16_t sequence : rule.condition.attachment.sequences) {
        // Zero marks an unused slot.
        if (!sequence) continue;
        for (list_node* n = run->parts.first; n; n = n->next) {
            const message_part* part = node_part(n);
            if (part->sequence != sequence) continue;
            char target[MAX_PATH];
            char expanded[kParameterPathSize];
            if (expand_command_template(expanded, sizeof expanded, rule.parameter, nullptr, nullptr) <= 0) continue;
            // The length is bounded because the name may fill its field without a terminator.
            std::string name(part->file_name, strnlen(part->file_name, sizeof part->file_name));
            if (!reserve_saved_part_file(target, sizeof target, expanded, name.c_str())) {
                report("Filter: SaveAttmt refused to save '%.60s'", name.c_str());
                continue;
            }
            if (!extract_part_to_file(handle, n, target, 0)) {
                // Removes whatever a failed extraction left under the target name.
                DeleteFileA(target);
                report("Filter: SaveAttmt could not write '%.100s'", target);
            }
        }
    }
    msgfile_close(handle);
}

void delete_attachments(rule_run* run, const filter_rule& rule) {
    std::vector<uint16_t> sequences;
    for (uint16_t s : rule.condition.attachment.sequences) {
        if (s) sequences.push_back(s);
    }
    // From the last part back, so that the parts still to go keep their
    // numbers while the list is parsed again after each removal.
    std::sort(sequences.rbegin(), sequences.rend());
    // With slots 2 and 5, part 5 goes first and part 2 is still number 2 afterwards. The refresh
    // belongs inside the loop, because each removal makes the list and its nodes outdated.
    for (uint16_t sequence : sequences) {
        if (!refresh_rule_parts(run)) return;
        list_node* found = nullptr;
        for (list_node* n = run->parts.first; n && !found; n = n->next) {
            if (node_part(n)->sequence == sequence) found = n;
        }
        if (!found) continue;
        char output[MAX_PATH];
        if (!make_temp_file_name(output, sizeof output)) return;
        // The part is removed into a temporary file, and the copy is overwritten only when that
        // succeeded. A failed removal therefore leaves the copy as it was.
        if (delete_message_part(run->copy_path, found, output, 0) == 1 && CopyFileA(output, run->copy_path, FALSE)) {
            run->modified = true;
            run->parts_stale = true;
        }
        DeleteFileA(output);
    }
}

void insert_text(rule_run* run, const filter_rule& rule) {
    char text_file[kInsertPathSize];
    if (expand_command_template(text_file, sizeof text_file, rule.parameter, nullptr, nullptr) <= 0) return;
    std::string html;
    const char* slash = std::strrchr(text_file, '\\');
    const char* dot = std::strrchr(text_file, '.');
    // Looks for an HTML variant beside the text file: "C:\texts\note.txt" gives
    // "C:\texts\note.htm". The dot must come after the last backslash, so "C:\my.dir\note" has no
    // extension and passes null.
    if (dot && (!slash || dot > slash)) html = std::string(text_file, static_cast<size_t>(dot - text_file)) + ".htm";
    release_rule_parts(run);
    if (insert_message_text(nullptr, run->copy_path, text_file, html.empty() ? nullptr : html.c_str(), 0) == 1) {
        run->modified = true;
        run->parts_stale = true;
    }
}

}  // namespace

// Returns false only when the copy cannot be made whole before it is changed; other failures still
// return true. The expanded text is the parameter after expansion by the caller, while helpers
// given the rule work from its raw parameter. A run result of 1 marks the message as leaving the
// job.
bool perform_rule_action(rule_run* run, filter_rule* rule, const char* expanded) {
    switch (rule->action) {
        case ACT_COPY: copy_to_user_mailbox(run->job, expanded); break;
        case ACT_MOVE:
            // Only a message that was stored elsewhere leaves the job.
            if (copy_to_user_mailbox(run->job, expanded)) run->result = 1;
            break;
        case ACT_DELETE: run->result = 1; break;
        case ACT_FORWARD: {
            char error[256] = "";
            autoforward_job(run->job, nullptr, error, nullptr, expanded);
            break;
        }
        case ACT_EXTRACT:
        case ACT_APPEND:
            if (!write_job_to_file(run->job, expanded, rule->action == ACT_APPEND ? EXPORT_APPEND : 0))
                report("Filter: cannot write the message to '%.100s'", expanded);
            break;
        case ACT_PRINT: print_message(run, *rule); break;
        case ACT_ADD_TO_LIST:
        case ACT_REMOVE_FROM_LIST: change_list_membership(*run, expanded, rule->action == ACT_ADD_TO_LIST); break;
        case ACT_RUN: {
            char command[kParameterPathSize];
            // Expanded a second time, now with the path of the message copy available to the
            // command. The walk does not wait for the program to finish.
            if (expand_command_template(command, sizeof command, expanded, run->copy_path, nullptr) > 0)
                WinExec(command, SW_SHOWNORMAL);
            break;
        }
        case ACT_PLAY_SOUND: play_sound_file(expanded); break;
        case ACT_DIALOG: write_system_message(kRuleSource, MSG_NORMAL, expanded); break;
        case ACT_BROADCAST: broadcast(*rule); break;
        case ACT_SEND_MESSAGE: send_message_file(expanded); break;
        case ACT_WAIT_FILE: wait_for_file(run, *rule); break;
        case ACT_ADD_HEADER:
            // The header can only be rewritten in a complete copy, so the action is given up
            // before anything is touched.
            if (!make_copy_whole(run)) return false;
            add_header(run, expanded);
            break;
        case ACT_SAVE_ATTACHMENT: save_attachments(run, *rule); break;
        case ACT_DELETE_ATTACHMENT: delete_attachments(run, *rule); break;
        case ACT_INSERT_TEXT:
            if (!make_copy_whole(run)) return false;
            insert_text(run, *rule);
            break;
        case ACT_SEND_TEXT_FILE:
        case ACT_SEND_BINARY_FILE:
        case ACT_SEND_TEMPLATE: send_rule_reply(run, *rule, expanded); break;
        default: break;  // Highlight, Expire, RunDaemon: kept, not acted on
    }
    return true;
}
