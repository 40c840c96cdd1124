// Content control in job routing: every enabled definition scores the job's
// message, marks it with weight and diagnostic header lines and acts when
// the weight reaches its trigger.
#pragma once

#include <string>

#include "mailcore/engine/queue/job_record.h"
#include "mailcore/store/content_control/cc_definition.h"

// 1: the job is to be killed; 0: it goes on.
int apply_content_control(job_record* job);
int scan_cc_single(job_record* job, const char* message_path);
int scan_cc_multipart(job_record* job, const char* message_path);

// Marks the message and takes the definition's action. 1 kill, 0 go on.
int act_on_cc_weight(job_record* job, const char* message_path, int weight, cc_definition* definition);

// Loads the rule file on first use and again whenever it changes; every
// syntax error becomes a system message. 1.
int refresh_cc_rule_set(cc_definition* definition);

// Copies the message into the directory (made when missing) under a new
// random name. 1 copied; 0 when the directory cannot be made or the copy
// fails (both reported as system messages).
int quarantine_message_file(const char* message_path, const char* directory);

// The weight header line ("X-UC-Weight: [##  ] 25" and the like).
std::string cc_weight_line(int weight, int trigger);
