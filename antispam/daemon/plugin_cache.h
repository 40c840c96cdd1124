// The token plug-ins beside the host program, loaded once and shared by every
// job. A plug-in added to or removed from the folder, or replaced there
// (renamed aside, since a loaded library cannot be overwritten), must be in
// force at the next job; loading every library again for every job is what
// that would otherwise cost. The folder's "SKV_*.dll" listing (names, write
// times and sizes) is kept and the libraries reloaded only when it differs.
// A job looks at the folder's own write time (which a name added, removed
// or renamed there changes) and at each listed plug-in, and reads the
// folder again only when one of them changed or the folder changed too
// recently for its write time to tell. A job keeps the list it was given until it ends, even when a
// newer one replaces it meanwhile.
#pragma once

#include <memory>
#include <string>

#include "antispam/preprocess/token_plugins.h"

namespace skorvel {

std::shared_ptr<const TBayPlugins> CachedPlugins(const std::wstring& folder);
// Lets go of the list; the libraries are unloaded once no job holds them.
void DropCachedPlugins();
// How many times the folder's plug-ins were loaded (for the tests of the cache).
long PluginLoads();

}  // namespace skorvel
