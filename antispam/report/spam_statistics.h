// The daemon's statistics: two INI files of running counters with
// percentages ("spamstat.txt" since its start, "spamstt2.txt" for the
// current period) and the table "spamstat.csv" with one line per period.
// All live in the data directory.
#pragma once

#include <cstdint>
#include <string>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

enum TStatEvent {
    seSpam = 0,
    seNoSpam = 1,
    seWhitelisted = 2,
    seMissedSpam = 3,
    seFalsePositive = 4,
    seVirus = 5,
    seBlockedSpam = 6,
};

struct TStatCounters {
    std::string from;  // date-time text of the first event
    int64_t spam = 0;
    int64_t nospam = 0;
    int64_t whitelisted = 0;
    int64_t virus = 0;
    int64_t missedSPAM = 0;
    int64_t falsePositive = 0;
    int64_t blockedSPAM = 0;
};

// Counters of a statistics file; zeros and "from" = now when it is missing.
TStatCounters ReadStatFile(const std::string& path);
// The file text for the counters, keys in their fixed order.
void WriteStatFile(const std::string& path, const TStatCounters& counters);

// One event for both statistics files. The counts reach the files at most a
// second later (at the next event after that), before the next table line,
// or at WritePendingStatistics.
void CountEvent(const TSkorvelSettings& settings, TStatEvent event);
// Writes every count not yet in its file (close-down). Throws when a file
// cannot be written; its counts are lost then.
void WritePendingStatistics();

// Rows of the token and list tables at the last count; 0 until counted.
int64_t WordSize();
int64_t WhiteSize();
void SetDatabaseSizes(int64_t words, int64_t white);

// When a table line is due: appends the period's counters and both database
// sizes to "spamstat.csv" (with its header line when new) and starts the
// next period. True when a line was written.
bool AppendStatCsv(const TSkorvelSettings& settings);

}  // namespace skorvel
