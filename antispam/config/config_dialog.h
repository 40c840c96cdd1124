// The daemon's configuration dialog ("Skorvel config"): twelve pages over
// the settings file and the two wildcard list files of the data directory.
#pragma once

#include <windows.h>

#include <string>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

struct TConfigRequest {
    HINSTANCE module = nullptr;  // holds the dialog's resources
    HWND owner = nullptr;        // the core's frame window
    TCoreFacts core;
    std::string parameter;       // names the settings file
};

// Shows the dialog modally with the settings as read. OK writes the
// settings file and both list files, each replaced whole, and closes; a
// field out of range or a file that cannot be written is shown and the
// dialog stays open with every edit. Cancel writes nothing. True on OK.
bool ShowConfigDialog(const TConfigRequest& request, TSkorvelSettings& settings);

}  // namespace skorvel
