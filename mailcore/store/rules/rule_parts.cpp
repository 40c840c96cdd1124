// The working copy's part list and its re-extraction as a whole message.
#include <windows.h>

#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/export/write_job_to_file.h"
#include "mailcore/store/parts/message_parts.h"
#include "mailcore/store/rules/rule_run.h"

bool make_copy_whole(rule_run* run) {
    if (!run->partial) return true;
    // The parts describe the partial copy, so they go before that file is deleted.
    release_rule_parts(run);
    DeleteFileA(run->copy_path);
    if (!write_job_to_file(run->job, run->copy_path, 0)) {
        // partial stays true here, so a later call tries the extraction again.
        write_system_message(kRuleCopySource, MSG_SIGNIFICANT,
                             "Filter: AARGH! Error extracting message. Virus scanner interference?");
        return false;
    }
    run->partial = false;
    run->parts_stale = true;
    return true;
}

bool refresh_rule_parts(rule_run* run) {
    if (run->have_parts && !run->parts_stale) return true;
    release_rule_parts(run);
    msgfile_handle handle = msgfile_open(run->copy_path, 0);
    if (handle <= 0) return false;
    int parsed = parse_message_parts(handle, &run->parts);
    msgfile_close(handle);
    run->have_parts = true;
    run->parts_stale = false;
    // A parse that returns 0 still counts as success when it found parts.
    return parsed != 0 || run->parts.count != 0;
}

void release_rule_parts(rule_run* run) {
    // have_parts guards the list, so a second release does nothing.
    if (run->have_parts) dlist_clear(&run->parts);
    run->have_parts = false;
}
