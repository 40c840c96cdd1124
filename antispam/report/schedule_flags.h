// "skorvel.flg" in the data directory: when the daily database cleaning
// and the next statistics table line are due. A missing or unreadable time
// counts as now, so a new installation does both at once.
#pragma once

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// The hour of day the cleaning runs at; a CleanTime outside 0 to 23 uses
// the default hour instead of never running.
int EffectiveCleanHour(const TSkorvelSettings& settings);

// Yes when the cleaning is due; it is then set for tomorrow at the clean hour.
bool CleaningDue(const TSkorvelSettings& settings);
// Yes when a table line is due; the next is then due StatRate hours after
// the start of the current hour.
bool StatDue(const TSkorvelSettings& settings);

}  // namespace skorvel
