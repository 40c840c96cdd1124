// The robot's deferred work: NOTIFY queues a notice for a user, REMAIL queues
// the rest of the message for sending at a later time. Both leave a file in
// the NOTIFY directory that the robot thread carries out when it is due.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "common/text/case_fold.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_run.h"
#include "mailcore/store/robot/robot_settings.h"
#include "mailcore/store/robot/robot_time.h"

namespace {

constexpr int kRemailNameTries = 30;

// The sender's local user name when the message was submitted on this
// machine (or by a module that vouched for its sender) and its envelope
// sender is a local user; "" otherwise. A From line or an envelope address
// given by a remote peer proves nothing.
std::string local_sender(const robot_run& run) {
    if (!run.local_submission || run.envelope_sender.empty()) return "";
    char user[kResolvedUserSize], host[kResolvedHostSize];
    if (classify_address(run.envelope_sender.c_str(), user, host) != ADDRESS_LOCAL) return "";
    return user;
}

std::string next_word(const std::string& text, size_t* position) {
    size_t start = text.find_first_not_of(" \t", *position);
    if (start == std::string::npos) {
        *position = text.size();
        return "";
    }
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string::npos) end = text.size();
    *position = end;
    return text.substr(start, end - start);
}

void answer_queued(robot_run& run, const char* title, const std::string& text) {
    robot_answer(run, std::string(title) + "\r\n\r\n" + text);
}

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

void robot_notify(robot_run& run) {
    const std::string& directory = robot_config().notify_dir;
    if (directory.empty()) return robot_stop(run, "Notification service disabled.");
    std::string sender_user = local_sender(run);
    if (robot_config().local_only && sender_user.empty())
        return robot_stop(run, "Non-local notification not allowed.");
    // The raw line: the text keeps what the argument splitter would drop.
    std::string line = run.line;
    size_t position = line.find_first_of(" \t");
    if (position == std::string::npos) return robot_stop(run, "Notify - syntax error.");
    std::string who = next_word(line, &position);
    std::string date = next_word(line, &position);
    std::string time = next_word(line, &position);
    size_t text_start = line.find_first_not_of(" \t", position);
    std::string text = text_start == std::string::npos ? "" : line.substr(text_start);
    robot_due_time due{};
    if (who.empty() || text.empty() || !parse_robot_due_time(date.c_str(), time.c_str(), &due))
        return robot_stop(run, "Notify - syntax error.");
    if (compare_text_nocase(who.c_str(), "ME") == 0) {
        if (sender_user.empty()) return robot_stop(run, "Notify - syntax error.");
        who = sender_user;
    }
    char name[32], path[MAX_PATH];
    std::snprintf(name, sizeof name, "%lX.MRN", static_cast<unsigned long>(due.seconds));
    FILE* file = join_path(path, sizeof path, directory.c_str(), name) ? counted_fopen(path, "a") : nullptr;
    if (!file) return robot_stop(run, "File creation error.");
    std::fprintf(file, "%s\n%s\n", one_line(who).c_str(), one_line(text).c_str());
    counted_fclose(file);
    char confirmation[512];
    std::snprintf(confirmation, sizeof confirmation, "Notification queued for %d %s %d, %d:%02d,\n   '%s'\n", due.day,
                  kMonthNames[due.month - 1], due.year, due.hour, due.minute, one_line(text).c_str());
    answer_queued(run, "Notification queued", confirmation);
}

void robot_remail(robot_run& run) {
    const std::string& directory = robot_config().notify_dir;
    if (directory.empty()) return robot_stop(run, "Remailing service disabled.");
    // Remailing sends to any address: only for senders of this host, never
    // as an open relay for a message from outside.
    if (local_sender(run).empty()) {
        const char* text = "Remailing refused: the sender is not a local or authenticated user.";
        write_log_entry('E', run.envelope_sender.empty() ? run.from.c_str() : run.envelope_sender.c_str(), text,
                        run.job);
        write_system_message_fmt(kListSource, MSG_SIGNIFICANT, "Quillon: REMAIL from %.60s refused - not a local sender",
                                 run.envelope_sender.empty() ? "<>" : run.envelope_sender.c_str());
        return robot_stop(run, text);
    }
    size_t position = 0;
    std::string date = next_word(run.argument, &position);
    std::string time = next_word(run.argument, &position);
    robot_due_time due{};
    if (!parse_robot_due_time(date.c_str(), time.c_str(), &due)) return robot_stop(run, "Syntax error in REMAIL command.");
    // The rest of the message is the message to send; it must have a To:.
    bool in_header = true, has_to = false;
    char line[1024];
    int piece;
    char block[4096];
    int32_t start = get_job_file_position(run.job, 2);
    while (in_header && read_message_line(run.job, line, sizeof line)) {
        if (!line[0]) in_header = false;
        else if (starts_with_nocase(line, "TO:")) has_to = true;
    }
    run.ended = true;
    if (!has_to) return robot_stop(run, "Syntax error in REMAIL command.");
    seek_job_file(run.job, start, 2);
    char path[MAX_PATH];
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int i = 0; i < kRemailNameTries && created == INVALID_HANDLE_VALUE; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%lX.MSM", static_cast<unsigned long>(due.seconds + i));
        if (!join_path(path, sizeof path, directory.c_str(), name)) break;
        created = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (created == INVALID_HANDLE_VALUE) return robot_stop(run, "File creation error.");
    CloseHandle(created);
    FILE* file = counted_fopen(path, "wb");
    if (!file) {
        DeleteFileA(path);
        return robot_stop(run, "File creation error.");
    }
    char received[96];
    make_received_date(received, sizeof received);
    bool ok = std::fprintf(file, "X-Real-Sender: %s\r\nReceived: from %s by %s (%s); %s\r\n",
                           one_line(run.envelope_sender).c_str(), "spooler", local_mail_config().myname.c_str(),
                           "Tolvane/32 v1.0", received) > 0;
    while (ok && (piece = read_job_data_piece(run.job, block, sizeof block)) > 0)
        ok = std::fwrite(block, 1, static_cast<size_t>(piece), file) == static_cast<size_t>(piece);
    ok = counted_fclose(file) == 0 && ok;
    if (!ok) {
        DeleteFileA(path);
        return robot_stop(run, "File creation error.");
    }
    char confirmation[256];
    std::snprintf(confirmation, sizeof confirmation, "Your message will be remailed on %d %s %d, %d:%02d\n", due.day,
                  kMonthNames[due.month - 1], due.year, due.hour, due.minute);
    answer_queued(run, "Remail queued", confirmation);
}
