// The comma lists of the settings (LocalIP, DynamicHost, BlockTag) and of a
// token plug-in's answer: an item ends at a comma or at any byte up to and
// including the blank; an item in double quotes may hold blanks and commas,
// and a doubled quote inside it stands for one quote.
#pragma once

#include <string>
#include <vector>

namespace skorvel {

// Items in order. "a,,b" keeps the empty middle item and a trailing comma
// gives an empty last item, so callers decide what an empty item means.
std::vector<std::string> SplitCommaList(const std::string& text);

}  // namespace skorvel
