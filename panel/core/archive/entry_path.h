// Whether a name read from an archive may become a file below the folder the
// archive is unpacked into. Archives come from the network: a name that
// climbs out of the folder ("..\..\x.dll"), or names another place outright
// (an absolute path, a drive, a UNC share, a device or stream after a colon),
// is refused before anything is written.
#pragma once

#include <string>
#include <string_view>

namespace panel {

struct EntryPath {
    std::wstring relative;  // backslash-separated, below the target folder; empty when refused
    std::wstring problem;   // why the name is refused; empty when it is fine
};

EntryPath CheckEntryPath(std::wstring_view name);

}  // namespace panel
