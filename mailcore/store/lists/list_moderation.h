// Moderation: a posting that a moderated (or restricted) list does not take
// from its poster goes to the first moderator as an attachment, carrying an
// approval line with a keyed hash of the list and the posting. The
// moderator approves by sending that attached posting to the list again: the
// line proves the posting was released by someone who received it from the
// server. The addresses in a posting's From, Resent-From, Reply-To or Sender
// lines prove nothing, since anyone can write them.
#pragma once

#include <string>

#include "mailcore/engine/queue/job_record.h"
#include "mailcore/store/lists/list_posting.h"
#include "mailcore/store/lists/list_records.h"

// The approval hash of a posting for the list (empty without the lists'
// key).
std::string moderation_approval_key(const list_definition& list, const std::string& message_id,
                                    const std::string& from);

// The poster acts as a moderator: the posting carries the list's PASSWORD (a
// list without one has no password to give) or an approval line this
// server made for this list and posting.
bool posting_has_moderator_rights(const list_definition& list, const posting_facts& posting);

// Sends the posting to the first moderator (MODERATE.TOL in the base
// directory is the notice's text). 1 sent; 0 with error_out set (256 bytes).
int submit_for_moderation(job_record* posting, const list_definition& list, char* error_out);
