// The robot's commands that answer with texts: the help file, the reference
// card, a file of SEND_DIR, and the sender's own message (BOUNCE).
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/resource/resource_file.h"
#include "common/text/case_fold.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_run.h"
#include "mailcore/store/robot/robot_settings.h"

namespace {
constexpr int kReferenceCardItem = 35;
}  // namespace

void robot_help(robot_run& run) {
    const std::string& help = robot_config().help_file;
    if (help.empty()) return robot_stop(run, "Help not available or disabled.");
    if (!robot_answer_file(run, help.c_str())) robot_fail(run, "File not found or locked.");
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
    robot_answer(run, "Mail Server Reference Card\r\n\r\n" + body);
}

void robot_send(robot_run& run, const char* file_name) {
    const std::string& directory = robot_config().send_dir;
    if (directory.empty()) return robot_stop(run, "The SEND command is disabled at this site.");
    if (std::strpbrk(file_name, "\\/:") || std::strstr(file_name, ".."))
        return robot_stop(run, "Paths are not allowed with the SEND command.");
    char path[MAX_PATH];
    if (!file_name[0] || !join_path(path, sizeof path, directory.c_str(), file_name) || !robot_answer_file(run, path))
        return robot_stop(run, "File not found or locked.");
}

void robot_bounce(robot_run& run) {
    // The message goes back only to the envelope sender, and only when that
    // address has shown it wrote the message: submitted on this machine
    // under its own From, or confirmed. Otherwise anyone could have the
    // robot mail a text of theirs to an address of their choosing.
    if (!robot_from_is_proven(run) || !robot_reply_reaches_from(run)) {
        robot_hold_for_confirmation(run, run.envelope_sender);
        return;
    }
    int32_t position = get_job_file_position(run.job, 2);
    std::string text = "Bounced message follows\r\n--\r\n";
    rewind_job(run.job, 2);
    char piece[4096];
    int got;
    while (text.size() <= kRobotReplyLimit && (got = read_job_data_piece(run.job, piece, sizeof piece)) > 0)
        text.append(piece, static_cast<size_t>(got));
    seek_job_file(run.job, position, 2);
    robot_answer(run, text);
}
