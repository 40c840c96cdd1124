// What content control does with a scored message: the weight and
// diagnostic header lines, and the definition's action.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/delivery/forwarding.h"
#include "mailcore/engine/files/directory_path.h"
#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/store/content_control/cc_engine.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/store/headers/rewrite_message_headers.h"

namespace {

constexpr source_id kActionSource = 6100;
constexpr int kQuarantineTries = 20;

}  // namespace

// Grades the weight against multiples of the trigger: 120 with a trigger of 50 is above 100 but
// not above 150, giving "X-UC-Weight: [##  ] 120". A negative weight is graded by its size and
// gets the X-AC-Weight name.
std::string cc_weight_line(int weight, int trigger) {
    const char* bar;
    int size = std::abs(weight);
    // kCcWeightBlacklisted (9999) and kCcWeightWhitelisted (-9999) lie beyond these limits, so
    // they are labelled before the trigger is looked at.
    if (weight > 9990) {
        bar = "[####] (Blacklisted)";
    } else if (weight < -9990) {
        bar = "[####] (Whitelisted)";
    } else if (static_cast<long long>(size) > 3LL * trigger) {
        bar = "[### ]";
    } else if (static_cast<long long>(size) > 2LL * trigger) {
        bar = "[##  ]";
    } else {
        bar = "[#   ]";
    }
    char line[96];
    std::snprintf(line, sizeof line, "%s%s %d", weight >= 0 ? "X-UC-Weight: " : "X-AC-Weight: ", bar, weight);
    return line;
}

// Copies the message and leaves the original in place; 1 only when the copy was made.
int quarantine_message_file(const char* message_path, const char* directory) {
    if (!directory || !*directory || !create_directory_path(directory)) {
        write_system_message(kActionSource, MSG_NORMAL, "UCC: Bad directory specified for MOVE action.");
        return 0;
    }
    for (int i = 0; i < kQuarantineTries; ++i) {
        char name[16], path[MAX_PATH];
        make_random_hex_name(name, sizeof name);
        int n = std::snprintf(path, sizeof path, "%s%s%s", directory,
                              (directory[std::strlen(directory) - 1] == '\\') ? "" : "\\", name);
        // snprintf returns the length the path needed, so a path that was cut short is caught here
        // before anything is copied to it.
        if (n <= 0 || n >= static_cast<int>(sizeof path)) break;
        // Only a name already taken leads to another try; a failed copy ends the loop.
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) continue;
        if (copy_file_as_new(path, message_path)) return 1;
        break;
    }
    write_system_message(kActionSource, MSG_NORMAL, "UCC: Unable to quarantine file (check directory name)");
    return 0;
}

// Marks the message first, then acts, so a copy set aside by MOVE is taken after the header
// rewrite. 1 means the original is to go: for DELETE once the trigger is reached, for FORWARD and
// MOVE only if their copy succeeded as well. 0 lets the message go on.
int act_on_cc_weight(job_record* job, const char* message_path, int weight, cc_definition* d) {
    bool reached = weight >= d->trigger;
    std::vector<std::string> lines;
    // Negative weights are marked without regard to the trigger: with a trigger of 50 and both
    // flags set, -10 gets a line, 40 gets none and 50 gets one.
    if (((d->flags & CC_NEGATIVE_HEADERS) && weight < 0) || ((d->flags & CC_WEIGHT_HEADERS) && reached))
        lines.push_back(cc_weight_line(weight, d->trigger));
    if ((d->flags & CC_DIAGNOSTIC_HEADER) && weight != 0) {
        if (char* diagnostic = build_cc_diagnostic(d, "X-CC-Diagnostic")) {
            lines.push_back(diagnostic);
            // The vector holds its own copy of the text, so the allocated one is released at once.
            tracked_free(diagnostic);
        }
    }
    if (d->action == CC_ACTION_ADD_HEADER && reached && d->parameter[0]) lines.push_back(d->parameter);
    // With no new line to add, the rewrite is skipped and marks already in the message stay.
    if (!lines.empty()) {
        // These pointers lead into the strings of lines, which must not change until the rewrite
        // is done.
        std::vector<const char*> add;
        for (const std::string& line : lines) add.push_back(line.c_str());
        add.push_back(nullptr);
        // The marks of an earlier definition give way to this one's.
        const char* remove[] = {"X-UC-WEIGHT", "X-AC-WEIGHT", "X-CC-DIAGNOSTIC", nullptr};
        rewrite_message_headers(message_path, add.data(), remove);
    }
    if (!reached) return 0;
    char error[256] = "";
    switch (d->action) {
    case CC_ACTION_COPY:
        // The result is not looked at: the message goes on whether or not the copy was sent.
        autoforward_job(job, nullptr, error, nullptr, d->parameter);
        return 0;
    case CC_ACTION_FORWARD:
        // The original goes only once the forwarded copy exists.
        return autoforward_job(job, nullptr, error, nullptr, d->parameter) == 0 ? 1 : 0;
    case CC_ACTION_MOVE:
        // A message that could not be set aside is not thrown away: it goes
        // on, marked, and the system messages say why.
        return quarantine_message_file(message_path, d->parameter);
    case CC_ACTION_DELETE:
        return 1;
    default:
        return 0;
    }
}
