// Memory settings of the database server's my.ini, chosen by a usage
// profile ("prod", "dedi", "dev") and the machine's physical memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace panel {

using IniKeyValues = std::vector<std::pair<std::string, std::string>>;

// The memory tier of mebibytes for a profile: 1 to 7 ("dev": 1 to 5), 0 for
// an unknown profile.
int mysql_memory_tier(const std::string& profile, unsigned long long mebibytes);

// The keys of section mysqld for the profile and memory, in writing order;
// empty for an unknown profile.
IniKeyValues mysql_tuning_keys(const std::string& profile, unsigned long long mebibytes);

// Writes those keys into section mysqld of the file through the system's
// private-profile functions (other lines stay). Throws std::runtime_error
// naming the file when a key cannot be written.
void write_mysql_tuning(const std::wstring& my_ini, const std::string& profile, unsigned long long mebibytes);

}  // namespace panel
