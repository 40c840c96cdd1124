// The messages the lists send about membership: welcome and farewell files,
// and the plain new message they and the confirmation requests go out as.
#pragma once

#include <cstdint>
#include <string>

#include "mailcore/engine/queue/job_record.h"
#include "mailcore/store/lists/list_records.h"

// A new job in the core queue to one recipient, marked JF_NOFILTER: a
// header of From (the text given), To, Subject, Date and a plain-text body
// type (ISO-8859-1 with eight_bit, else US-ASCII), then the lines of the body
// file. The envelope sender is envelope_sender, or list_mail_sender() when
// null. Line ends inside a header value become blanks. 1 submitted,
// 0 failed (nothing left in the queue).
int submit_list_message(const char* from, const char* envelope_sender, const char* to, const char* subject,
                        const char* body_path, bool eight_bit);
// The same with the job's flags given (JF_NOFILTER is always among them).
int submit_list_message_flags(const char* from, const char* envelope_sender, const char* to, const char* subject,
                              const char* body_path, bool eight_bit, job_flags flags);

// The envelope sender of the lists' and the robot's own mail (confirmation
// requests, welcome and expiry notices, digests, replies): the postmaster at
// the host name when the core takes that address as a sender (POSTMASTER is
// set), else the robot's address, else the null sender "<>". A sender the
// core refuses would have the mail dropped after it was reported sent.
std::string list_mail_sender();
// The wanted envelope sender when the core takes it as one, else
// list_mail_sender().
std::string accepted_list_sender(const char* wanted);

// The web interface's base address for the list texts, "" when none answers.
void list_web_address(char* out, int size);

// The list's welcome (which 0) or farewell (1) file, expanded for the member
// and mailed to it. 1 sent or nothing to send, 0 when the message could not
// be made or sent.
int32_t send_list_file(list_definition* list, member_record* member, int32_t which);
