// The settings as of the settings file's last change. Every job must see a
// changed file at once, but parsing it for every job is wasted work: the
// parsed settings are kept with the file's write time and size (and the
// core's configuration file's, which can give the default queue) and read
// again only when either differs.
#pragma once
#include <string>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

TSkorvelSettings CachedSettings(const TCoreFacts& core, const std::string& parameter);
// How many times the file was parsed (for the tests of the cache).
long SettingsReads();

}  // namespace skorvel
