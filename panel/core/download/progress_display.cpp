/*
 * Prepares the temporary folder's path and drives a progress bar and label, first from the byte
 * counts of a transfer and then from those of the unpacking.
 */
#include "panel/core/download/progress_display.h"

#include <windows.h>

#include <climits>

#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/updates/updates_install.h"
#include "panel/formkit/application.h"
#include "panel/formkit/form.h"

namespace panel {
namespace {

// The bar counts in bytes, or in KB once a size no longer fits its range.
int bar_units(std::uint64_t bytes, std::uint64_t total) {
    // Both calls in move_bar choose the unit by total, so maximum and position match: a total of
    // 3000000000 exceeds 2147483647 and gives a maximum of 2929687.
    return static_cast<int>(total > INT_MAX ? bytes / 1024 : bytes);
}

void move_bar(formkit::Control& bar, std::uint64_t position, std::uint64_t total) {
    bar.set_progress_max(bar_units(total, total));
    bar.set_progress_position(bar_units(position, total));
}

}  // namespace

std::wstring ShortTempFolder(const std::wstring& temp) {
    std::wstring short_form = short_path_form(temp);
    if (short_form.empty()) short_form = temp;
    if (short_form.empty() || short_form.back() != L'\\') short_form += L'\\';
    return short_form;
}

void ShowTransfer(formkit::Control& bar, formkit::Control& label, std::uint64_t received, std::uint64_t total) {
    move_bar(bar, received, total);
    label.set_text(DownloadProgressText(received, total));
}

void ShowUnpacking(formkit::Control& bar, formkit::Control& label, const std::wstring& name, std::uint64_t done,
                   std::uint64_t total) {
    move_bar(bar, done, total);
    label.set_text(name);
    formkit::Form& form = bar.form();
    // Handlers of waiting messages run inside this call, so the unpacking code must expect other
    // window code to run between two files.
    form.app().process_messages();
    RedrawWindow(form.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace panel
