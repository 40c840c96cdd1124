// Writing one new-mail file: the message with the delivery's own lines,
// under a name without extension, renamed to .CNM (user) or .CNR (public
// folder) only once complete, so a reader never sees half a message.
#pragma once

#include <string>

#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/queue/job_record.h"

struct new_mail_request {
    const char* directory;
    const char* extension;   // ".CNM" or ".CNR"
    const char* deliver_to;  // X-Deliver-to: value or null
    const char* envelope;    // X-Envelope-To: value or null
};

struct new_mail_outcome {
    std::string file_name;  // final name
    std::string from, subject;  // first 64 characters of each
    bool receipt_asked = false;
    bool urgent = false;
    bool loop = false;  // too many Received: lines, nothing stored
    bool earlier = false;  // an earlier run had already stored it (file_name)
};

// "Y" and 7 characters from A-Z0-9.
std::string make_new_mail_name();

// The name a delivery of this job into this directory takes first: "Y" and
// 7 characters made from the job's name, its submission time, the
// recipient's block and the directory. A delivery repeated after a crash
// (between the rename and the recipient being marked) finds its file under
// that name and is not stored twice.
std::string delivery_file_name(const job_record* job, const char* directory);

// DELIVERED (outcome->loop: nothing stored, the message loops; outcome->
// earlier: stored by an earlier run), or DELIVERY_DEFERRED with error_out
// set ("File creation error", "mailbox error", "File rename failure").
int write_new_mail_file(job_record* job, const new_mail_request& request, const char* who, char* error_out,
                        new_mail_outcome* outcome);

// Stores a message that comes from outside the queue (a notice the alert
// client fetched) in a mailbox directory as a new-mail file, by the same
// header rules as a delivery. 1 with the file's name, or 0 (nothing left).
int store_new_mail_text(message_reader& reader, const char* directory, std::string* name_out);
