// The list copy of a posting: the header the list gives every copy (its own
// From, To, Subject, Errors-to, list and robot lines), the posting's own
// header lines that may pass, and the posting's body. The same writer makes
// the header of a digest.
#pragma once

#include <cstdio>

#include "mailcore/engine/queue/job_record.h"
#include "mailcore/store/lists/list_records.h"

constexpr const char* kListMailerName = "Tolvane/32 v1.0";

struct list_copy_request {
    const list_definition* list = nullptr;
    const char* from_text = "";
    const char* subject = "";      // the posting's subject (the list's prefix is added here)
    bool digest = false;           // the header of a digest: MIME multipart/digest, no posting lines
    const char* boundary = "";     // the digest's MIME boundary
    job_record* posting = nullptr; // its header lines and body are copied; null for none
    const char* message_id = nullptr;
    const char* errors_to = nullptr;  // null: ERRORS_TO unless every copy has its own
};

// Writes the copy to the job's data file when a job is given, else to the
// open file. The posting is read from its start; the caller puts it back
// where it wants it. 1 when every write succeeded, 0 otherwise.
int write_list_message_headers(FILE* file, job_record* job, const list_copy_request& request);
