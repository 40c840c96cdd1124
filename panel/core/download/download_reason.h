// Why a download was refused or failed, as the administrator reads it: a
// text of the language files with the address and details put in for %1,
// %2 ..., or the English text when the language file lacks it.
#pragma once

#include <string>
#include <vector>

namespace panel {

struct DownloadReason {
    const wchar_t* id = nullptr;        // string id of the language files
    std::vector<std::wstring> inserts;  // %1, %2 ... in order
};

// The reason's text in the current language.
std::wstring DownloadReasonText(const DownloadReason& reason);

}  // namespace panel
