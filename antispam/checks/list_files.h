// The daemon's pattern lists in the data directory: "skexclde.txt"
// (addresses excluded from processing) and "skwhite.txt" (senders always
// white-listed), one wildcard pattern per line, case ignored.
#pragma once

#include <string>

#include "antispam/lib/line_list.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

enum TWildcardResult { wrMatch, wrNoMatch, wrBadPattern };

// "*" any run, "?" one character, "[a-z]" one of a set ("[!...]" none of
// it); everything else itself, case ignored; the whole text must match.
// Cost is bounded by pattern length × text length.
TWildcardResult MatchWildcard(const std::string& pattern, const std::string& text);

// Yes when some non-empty line of the list matches the address; a line that
// is no valid pattern is skipped.
bool MatchesAnyLine(const std::string& address, const TMyStringList& lines);
// The same against the file in the data directory; no when it is missing.
// An unreadable file throws.
bool MatchesListFile(const TSkorvelSettings& settings, const std::string& address, const std::string& name);

}  // namespace skorvel
