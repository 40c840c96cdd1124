// A list's digest: the postings collected for its digest members in the
// digest file (DIGEST_NAME, a plain file name, kept in the SCRATCH directory
// or, without one, in the base directory), with an optional index file (the
// same name with the extension ".D$X"), and the digest run that mails the
// collection once it is old or large enough.
#pragma once

#include <cstdio>
#include <string>

#include "mailcore/engine/queue/job_record.h"
#include "mailcore/store/lists/list_records.h"

// The list's digest file and index file; empty when the list has no
// DIGEST_NAME or the name is not a plain file name.
std::string digest_file_path(const list_definition& list);
std::string digest_index_path(const list_definition& list);

// Appends one posting to the digest (the caller holds the list's lock): the
// boundary line, then the posting's list copy, and with DIGEST_INDEX its index
// entry. part_start_out gets the position where the copy begins. 1 written,
// 0 when the digest file cannot be written (the part is then skipped).
int append_digest_part(const list_definition& list, job_record* posting, const char* from_text,
                       const char* subject, const char* message_id, long* part_start_out);

// Copies the digest file from position to its end onto the output file.
int copy_digest_tail(const list_definition& list, long position, FILE* output);

// The digest run of the robot thread: mails every due digest to the list's
// digest members and removes its files.
void send_due_digests();
// The same with the moment taken as now (tests), seconds since 1970.
void send_due_digests_at(long long now);
