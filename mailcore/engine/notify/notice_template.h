// The codes of the core's own notices (failure notices, confirmations):
//   ~A the extra text, or "[Address unavailable]"   ~T the recipient text
//   ~F the From: value   ~X the Reply-To: value     ~S the Subject: value
//   ~B body   ~G first RETURNLINES lines   ~M whole message   ~R the report
//   ~D date   ~N host name   ~Y boundary   ~~ "~"
// The expansion itself is the notification template expander's: the notice
// codes are turned into its parameters.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// 1 with the expansion in output_path (CR LF lines), 0 when the template or
// the output cannot be opened. job, report_path and the texts may be null.
int expand_notice_template(const char* template_path, const char* output_path, job_record* job,
                           const char* report_path, const char* recipient, const char* extra);
