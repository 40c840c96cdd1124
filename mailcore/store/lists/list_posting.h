// What the lists need to know of a posting's header, read in one pass: the
// poster's addresses, the subject, the password and approval lines, and the
// marks of mail that must not be distributed (automatic replies, copies of
// this list coming back).
#pragma once

#include <string>
#include <vector>

#include "mailcore/engine/queue/job_record.h"

// The header line that carries a moderator's approval of a held posting.
constexpr const char* kApprovalField = "X-List-Approval";
// The loop marker: every list copy carries one naming its list and keeps
// the markers of the lists the posting passed before, so a posting never
// comes round to a list twice.
constexpr const char* kLoopField = "X-Loop";
// A posting that has passed this many lists goes no further.
constexpr int kListHopLimit = 20;

struct posting_facts {
    std::string from;         // bare address of From:, "" when none
    std::string from_text;    // the From: value as written
    std::string subject;      // cut to 255 characters
    std::string message_id;   // the Message-ID: value
    std::string resent_from, reply_to, sender;  // bare addresses
    std::string password;     // the X-PASSWORD: value, blanks skipped
    bool has_password = false;
    std::string approval;     // the approval line's value
    bool automatic = false;   // an X-AUTOFORWARD or X-AUTOREPLY line
    std::vector<std::string> list_names;  // X-LISTNAME and X-Loop values
    int loop_marks = 0;       // X-Loop lines: one for every list the posting passed
};

// Reads the header from the start of the job's message; the caller puts the
// data file back where it wants it.
posting_facts read_posting_facts(job_record* posting);
