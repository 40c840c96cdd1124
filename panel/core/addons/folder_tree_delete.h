// Deleting a folder with everything in it, through the shell, silently and
// past the recycle bin.
#pragma once

#include <string>

namespace panel {

// True when the folder is gone afterwards (also when it was not there).
bool DeleteFolderTree(const std::wstring& folder);

}  // namespace panel
