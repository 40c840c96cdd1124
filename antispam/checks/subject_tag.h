// The subject tag that marks spam ("Subject: [tag] ..."), taken from the
// Subject setting: added to a judged message, removed again from a
// correction before it is learnt.
#pragma once

#include <string>

#include "antispam/lib/line_list.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// Tags one header line when it is a Subject line that lacks the tag; true
// when it changed the line.
bool TagSubjectLine(const TSkorvelSettings& settings, std::string& line);
void AddSubjectTag(const TSkorvelSettings& settings, TMyStringList& lines);
void RemoveSubjectTag(const TSkorvelSettings& settings, TMyStringList& lines);

}  // namespace skorvel
