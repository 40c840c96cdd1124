// The outgoing job of one routing call: one job of the outgoing queue that
// gathers the call's non-local recipients for the SMTP client module.
#pragma once

#include "mailcore/engine/routing/route_call.h"

// Creates it (queue type 1, the call's sender as envelope sender); 0 when
// the queue refuses.
int start_outgoing_job(route_call* call);
// Remembers the current recipient of the routed job as carried by the
// outgoing job; it is marked complete once that job is in the queue.
void note_outgoing_recipient(route_call* call, const char* address);
// true when the message carries more "Received:" lines than MAXHOPS.
bool message_loops(route_call* call);
