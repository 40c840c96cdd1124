// The start-up update check: once per start, when the setting asks for it,
// the update list is fetched and, once it has arrived, the first outdated
// program prompts the administrator to show the update window.
#include "panel/core/main_window/tform1.h"
#include "panel/core/updates/updates_config.h"
#include "panel/formkit/application.h"

void TForm1::UpdateTimerTimer() {
    UpdateTimer.set_enabled(false);
    // A check that fails in any way stays silent: the administrator asked
    // for nothing at this moment.
    try {
        if (!UpdatesConfig || GetSetting(L"general", L"check_updates") != L"1") return;
        UpdatesConfig->OnListReady = [this] {
            try {
                if (UpdatesConfig->FirstOutdated() < 0) return;
                if (app().message_box(L"Es ist ein Update verf\u00fcgbar! Anzeigen?", caption(),
                                      MB_OKCANCEL | MB_ICONINFORMATION) == IDOK)
                    UpdatesConfig->show();
            } catch (const std::exception&) {
            }
        };
        UpdatesConfig->FetchUpdates();
    } catch (const std::exception&) {
    }
}
