// What the panel's download windows (updates, one-click applications,
// add-ons) share: the archive's place in the temporary folder, and the
// progress bar and status label that follow a transfer and then the
// unpacking.
#pragma once

#include <cstdint>
#include <string>

#include "panel/formkit/control.h"

namespace panel {

// temp (the temporary folder) in its 8.3 form, with a trailing backslash;
// temp itself when it has no short form.
std::wstring ShortTempFolder(const std::wstring& temp);

// The bar at received of total, the label "2/10 KB".
void ShowTransfer(formkit::Control& bar, formkit::Control& label, std::uint64_t received, std::uint64_t total);

// The bar at done of total, the label naming the file being written; the
// window repaints at once (pending messages are handled), as unpacking runs
// on the GUI thread.
void ShowUnpacking(formkit::Control& bar, formkit::Control& label, const std::wstring& name, std::uint64_t done,
                   std::uint64_t total);

}  // namespace panel
