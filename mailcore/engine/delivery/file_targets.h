// "file:" and "tfile:" targets (reached only through an alias, never typed
// as a recipient): the message is answered with the text of a file, or with
// a file expanded as a notification template, sent to the message's reply
// address. Such a target answers whoever a message claims to come from, so
// it answers only what the loop guard of every automatic answer allows
// (no notice, list, bulk or automatic mail, no empty or automatic sender,
// no robot, list server, postmaster or mailer daemon) and each address at
// most once a day per file: a forged From cannot make it a mail cannon.
#pragma once

#include "mailcore/engine/queue/job_record.h"

// template_flag 0 "file:", 1 "tfile:"; extra is the ~A text of a template.
// DELIVERED (answered, or nobody may be answered: logged) or
// DELIVERY_FAILED with error_out set (no reply address, the file cannot be
// read).
int deliver_to_file_target(job_record* job, const char* path, char* error_out, int template_flag,
                           const char* extra);
