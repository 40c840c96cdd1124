// The record of the automatic answers given today, kept in the base
// directory (DAYREPLY.TOL) so that a restart does not forget it: at most
// one answer per address and source a day, however many messages arrive.
// The file starts afresh each day, so it holds one day's answers at most.
#pragma once

// 1 when this address has not been answered from this source today: the
// answer is then recorded (before it is sent, so that a failure can never
// turn into a flood). 0 when it has been, or when the record cannot be
// written (without it every message would be answered).
int claim_daily_answer(const char* address, const char* source);

// Forgets the record held in memory (the file stays); for a new base
// directory.
void reset_daily_answers();
