// Notification templates: text files that become the message of a notice
// (failure notices, list and robot answers, policy and rule notices). A
// template line is copied with its "~" codes replaced by parts of the job's
// message, the caller's parameters or the date; a template can build a MIME
// notice by itself with ~Y as its boundary and ~M as the returned message.
//
//   ~A To: value      ~B body (32767 lines)   ~D date     ~G first RETURNLINES lines
//   ~H ~N host name   ~M whole message        ~P0-~P9 parameters
//   ~R extra file     ~S Subject: value       ~T reply address
//   ~Y boundary "Part_Boundary-<hex tick count>", one per expansion   ~~ "~"
//
// Other letters give nothing, and so do codes whose job or extra file is
// missing. Lines starting with ';' are comments. ~B, ~G, ~M and ~R end the
// line: the text before them is written as a line of its own (when there is
// any), then the block, and the rest of the template line is dropped; a
// parameter holding a line end drops the rest of its line as well.
#pragma once

#include "mailcore/engine/queue/job_record.h"

constexpr int kTemplateParameterCount = 10;

enum notification_template_result : int {
    TEMPLATE_NOT_OPENED = 0,  // template or output cannot be opened (or written)
    TEMPLATE_DONE = 1,
    TEMPLATE_DONE_8BIT = 2,   // done, and the template holds bytes of 128 and above
};

// Writes the expansion of the template to the output path (lines end in
// CR LF). extra_file, job and parameters (an array of ten texts, null
// entries allowed) may each be null. A failed write deletes the output.
int expand_notification_template(const char* template_path, const char* output_path, const char* extra_file,
                                 job_record* job, const char* const* parameters);

// The same with the tick count of ~Y given (tests).
int expand_notification_template_at(const char* template_path, const char* output_path, const char* extra_file,
                                    job_record* job, const char* const* parameters, unsigned long ticks);
