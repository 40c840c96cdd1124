// The daily VERP work of the lists: periodic probe messages that go to every
// member with its own return address (so a dead address shows itself), and
// the reports of the members acted on, mailed to the list's moderators.
#pragma once

#include "mailcore/engine/dates/packed_date.h"

// For every list with VERP_MODE set: its probe and its report when due
// today. Always 1.
int send_list_probes_and_reports();
// The same for the given day (tests).
int send_list_probes_and_reports_on(const packed_date& today);
