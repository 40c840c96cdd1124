// The time-zone names the PHP settings editor offers for date.timezone.
#pragma once

#include <vector>

namespace panel {

const std::vector<const wchar_t*>& TimeZoneNames();

}  // namespace panel
