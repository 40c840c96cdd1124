// "spamtrck.txt" in the data directory: how much spam each recipient got,
// one "address=count" line per recipient.
#pragma once

#include <string>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// One more spam for the recipient (case ignored; the spelling first written stays).
void TrackSpamRecipient(const TSkorvelSettings& settings, const std::string& recipient);

}  // namespace skorvel
