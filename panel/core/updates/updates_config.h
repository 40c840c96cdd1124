// The update window: the update list from the download server beside the
// installed versions, outdated programs drawn red and bold, and the button
// that stops the server concerned and hands the chosen update to the update
// installer. Shown modally from the main window's "Updates" entry and
// without waiting by the start-up check; form key "updates_config".
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/core/download/http_download.h"
#include "panel/core/updates/update_list.h"
#include "panel/formkit/form.h"

class TForm1;

class TUpdatesConfig : public formkit::Form {
public:
    TUpdatesConfig(formkit::Application& app, TForm1& main);
    ~TUpdatesConfig() override;

    formkit::Control& Label2;
    formkit::Control& ListView1;  // Software, Ihre Version, Aktuelle Version, URL, extra
    formkit::Control& Button1;
    panel::HttpDownload httpget1;

    // Runs once after the next list download has completed and the list is
    // rebuilt (the start-up check's prompt waits for it).
    std::function<void()> OnListReady;

    void FetchUpdates();
    void httpget1DoneFile();
    // The installed version: the panel's own for "Vantora", else the
    // `versions` row of the program; empty when there is none.
    std::wstring GetVersion(const std::wstring& program);
    bool Outdated(int row) const;
    // The first outdated row in list order, -1 when none.
    int FirstOutdated() const;
    void ListView1CustomDrawItem(int row, COLORREF& color, bool& bold);
    void FormShow();
    void Button1Click();

    // The entries behind the rows, in the same order.
    const std::vector<panel::UpdateEntry>& Entries() const { return entries_; }

private:
    TForm1& main_;
    std::vector<panel::UpdateEntry> entries_;
};

extern TUpdatesConfig* UpdatesConfig;
