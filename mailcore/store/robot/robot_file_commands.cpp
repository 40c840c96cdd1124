// The robot's commands that mail texts back: the help file, the reference
// card, a file of SEND_DIR, and the sender's own message (BOUNCE).
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/text/case_fold.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_run.h"
#include "mailcore/store/robot/robot_settings.h"

namespace {
constexpr int kReferenceCardItem = 35;
}  // namespace

void robot_help(robot_run& run) {
    const std::string& help = robot_config().help_file;
    if (help.empty()) return robot_stop(run, "Help not available or disabled.");
    char error[128];
    if (send_file_reply(help.c_str(), run.from.c_str(), robot_reply_sender(run), run.subject.c_str(), error) != 0)
        robot_fail(run, error);
}

void robot_refcard(robot_run& run) {
    unsigned length = 0;
    char* card = static_cast<char*>(load_resource_item(kReferenceCardItem, RESOURCE_TEXT, nullptr, &length));
    if (!card) return robot_fail(run, "Help not available or disabled.");
    // The item's lines may end in LF alone; the message's end in CR LF.
    std::string body;
    for (unsigned i = 0; i < length && card[i]; ++i) {
        if (card[i] == '\n' && (body.empty() || body.back() != '\r')) body += '\r';
        body += card[i];
    }
    if (!body.empty() && body.back() != '\n') body += "\r\n";
    tracked_free(card);
    char error[128];
    if (send_text_message(run.from.c_str(), robot_reply_sender(run), "Mail Server Reference Card", body, error) != 0)
        robot_fail(run, error);
}

void robot_send(robot_run& run, const char* file_name) {
    const std::string& directory = robot_config().send_dir;
    if (directory.empty()) return robot_stop(run, "The SEND command is disabled at this site.");
    if (std::strpbrk(file_name, "\\/:") || std::strstr(file_name, ".."))
        return robot_stop(run, "Paths are not allowed with the SEND command.");
    char path[MAX_PATH], error[128];
    if (!file_name[0] || !join_path(path, sizeof path, directory.c_str(), file_name))
        return robot_stop(run, "File not found or locked.");
    if (send_file_reply(path, run.from.c_str(), robot_reply_sender(run), run.subject.c_str(), error) != 0)
        robot_stop(run, error);
}

void robot_bounce(robot_run& run) {
    // The copy goes where a bounce goes, to the envelope sender, and only
    // when the message's From agrees with it: a From naming someone else
    // would make the robot mail that third party whatever the message holds.
    if (run.envelope_sender.empty() || compare_text_nocase(run.envelope_sender.c_str(), run.from.c_str()) != 0)
        return robot_fail(run, "BOUNCE refused: the From address is not the envelope sender.");
    int32_t position = get_job_file_position(run.job, 2);
    job_record* reply = new_message_job(robot_reply_sender(run), run.envelope_sender.c_str(), "Bounced message.");
    bool ok = reply && append_job_data_line(reply, "Bounced message follows\r\n--\r\n") == 1;
    rewind_job(run.job, 2);
    char piece[4096];
    int got;
    while (ok && (got = read_job_data_piece(run.job, piece, sizeof piece)) > 0)
        ok = append_job_data(reply, piece, got) == 1;
    seek_job_file(run.job, position, 2);
    if (!finish_message_job(reply, ok)) robot_fail(run, "Error creating reply.");
}
