#include "mailcore/store/lists/list_upgrade.h"

#include "mailcore/engine/startup/startup_report.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_import.h"

namespace {

constexpr uint32_t kCurrentListVersion = 0x100;

// The conversion question. The core has no administration window yet, so
// every run is one without a window: nobody could answer a dialog, and a
// modal one would hang the start. The question and its answer are logged.
bool conversion_confirmed() {
    const char* text =
        "Tolvane/32 Automatic Update: Conversion of Mailing List Subscription Files. The server now keeps "
        "list subscribers in a new format that earlier versions cannot read; the subscriber files are "
        "converted and the old files stay unchanged. Running without a window: converting (the default).";
    report_progress("%s", text);
    return true;
}

}  // namespace

int upgrade_list_files(uint32_t stored_version) {
    if (stored_version >= kCurrentListVersion) return 1;
    for (int ordinal = 1; ordinal <= kMaxLists; ++ordinal) {
        list_definition list;
        if (find_list(&list, nullptr, ordinal, nullptr, nullptr, nullptr) != 0) break;
        if (ordinal == 1 && !conversion_confirmed()) return 0;
        if (convert_subscriber_file(&list)) {
            report_progress("Lists: subscribers of list '%.47s' converted.", list.name);
        } else {
            report_progress("Lists: subscribers of list '%.47s' could not be converted from %.127s.", list.name,
                            list.file);
        }
    }
    return 1;
}
