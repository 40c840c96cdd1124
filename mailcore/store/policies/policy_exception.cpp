// What a policy task's exception does with the job's message: forward it,
// return it to its sender, delete it, or save it to a directory and notify
// someone. The job itself ends in every case.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/store/policies/policy_notice.h"
#include "mailcore/store/policies/policy_runner.h"

namespace {

constexpr source_id kPolicySource = 22000;
constexpr int kSaveTries = 20;

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
// as a directory.
bool is_directory(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty result stands for a path that could not be built; send_policy_notice then returns
// without sending.
std::string template_path(const char* name) {
    char path[MAX_PATH];
    return base_dir_path(path, sizeof path, name) ? path : "";
}

// A new file name "%04X%X" in the directory: 1 and the path, 0 after 20
// names that exist.
bool saved_copy_path(const std::string& directory, std::string* path) {
    for (int i = 0; i < kSaveTries; ++i) {
        char name[16];
        // Four hex digits of the random number, then one to four of the tick count: 255 and 0x1A2B
        // give "00FF1A2B". At most eight characters, well within the buffer.
        std::snprintf(name, sizeof name, "%04X%X", static_cast<unsigned>(random_below(64000)),
                      static_cast<unsigned>(GetTickCount() & 0xFFFF));
        std::string candidate = directory + "\\" + name;
        // This only finds a name that is free now and reserves nothing; the copy itself has to
        // refuse an existing file.
        if (!exists(candidate.c_str())) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

// Fills in what all actions share, then lets the chosen case add the template, recipient and
// subject before it sends the notice. The notice is a local that is used up within this call, so
// the pointers put into it need to stay valid only until the return.
void handle_policy_exception(const policy_task* task, const char* message_file, const char* report_file,
                             job_record* job, const job_info* info, const char* part_name) {
    policy_notice notice{};
    notice.task = task;
    notice.message_file = message_file;
    notice.report_file = report_file;
    notice.job = job;
    notice.info = info;
    notice.part_name = part_name && *part_name ? part_name : "unknown";
    switch (task->exception_action) {
        case TASK_FORWARD:
            notice.template_path = template_path("POLICY1.TOL");
            notice.recipient = task->action_parameter;
            notice.subject = "Policy Exception Notification";
            notice.attach_message = true;
            send_policy_notice(notice);
            write_system_message_fmt(kPolicySource, MSG_NORMAL, "POLICY: Exception 0, job '%s' forwarded to '%.25s'",
                                     info->job_id, task->action_parameter);
            break;
        case TASK_RETURN:
            notice.template_path = template_path("POLICY2.TOL");
            // A missing sender becomes an empty recipient, for which send_policy_notice sends
            // nothing.
            notice.recipient = info->sender ? info->sender : "";
            notice.subject = "Non-delivery notification";
            notice.attach_message = true;
            send_policy_notice(notice);
            write_system_message_fmt(kPolicySource, MSG_NORMAL, "POLICY: Exception 1, job '%s' returned undeliverable",
                                     info->job_id);
            break;
        // Only the log line is written here; this function does not touch the message file.
        case TASK_DELETE:
            write_system_message_fmt(kPolicySource, MSG_NORMAL, "POLICY: Exception 2, job '%s' deleted", info->job_id);
            break;
        case TASK_SAVE: {
            // The copy is kept whenever the directory exists; the notice
            // needs the template as well.
            std::string parameter = task->action_parameter;
            // The parameter is a directory, optionally followed by a comma and an address.
            // "D:\held, postmaster" has its comma at 7, so the directory is "D:\held"; the search
            // from 8 skips the blank and the address starts at 9. Without a comma the whole text
            // is the directory and the address stays empty, which means no notice.
            size_t comma = parameter.find(',');
            std::string directory = parameter.substr(0, comma);
            std::string address;
            if (comma != std::string::npos) {
                size_t start = parameter.find_first_not_of(" \t", comma + 1);
                if (start != std::string::npos) address = parameter.substr(start);
            }
            std::string saved;
            // The order matters: a name is looked for only in an existing directory, and the copy
            // is made only once a name was found. TRUE makes CopyFileA fail if a file of that name
            // has appeared since the check. Any of the three failures ends the case before a
            // notice is prepared.
            if (!is_directory(directory) || !saved_copy_path(directory, &saved) ||
                !CopyFileA(message_file, saved.c_str(), TRUE)) {
                write_system_message_fmt(kPolicySource, MSG_NORMAL,
                                         "POLICY: Exception 3, job '%s' could not be saved to '%.25s'", info->job_id,
                                         directory.c_str());
                break;
            }
            // The report goes beside the message under the same name plus ".DIA". It is an extra:
            // the result of this copy does not change what follows.
            if (exists(report_file)) CopyFileA(report_file, (saved + ".DIA").c_str(), TRUE);
            notice.template_path = template_path("POLICY3.TOL");
            notice.recipient = address;
            notice.subject = "Policy Exception Advice";
            // Setting this path also changes the template's parameters: the path takes the place
            // of the part name, which moves one further. Unlike the forward and return cases, no
            // attachment is asked for here.
            notice.saved_path = saved;
            send_policy_notice(notice);
            write_system_message_fmt(kPolicySource, MSG_NORMAL,
                                     "POLICY: Exception 3, job '%s' saved to '%.25s' (notification sent)", info->job_id,
                                     saved.c_str());
            break;
        }
        // Any other action leaves the message alone, with neither a notice nor a log line.
        default: break;
    }
}
