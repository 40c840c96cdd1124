// The add-ons the panel offers: fixed in the panel, in this order. An
// add-on counts as installed when its key in the settings table `addons`
// is "1".
#pragma once

#include <string>
#include <vector>

namespace panel {

struct Addon {
    const wchar_t* name;  // the list caption, and the progress dialog's App
    const wchar_t* version;
    const wchar_t* size_available;
    const wchar_t* size_installed;
    const wchar_t* for_server;
    const wchar_t* key;      // in table addons
    const wchar_t* archive;  // path on the download server, below its base address
    const wchar_t* folder;   // beside the panel
    bool interpreter;        // run as CGI by the web server
};

const std::vector<Addon>& Addons();
// nullptr when no add-on has that name.
const Addon* FindAddon(const std::wstring& name);

// The archive's address on a download server given by its base address.
std::wstring AddonArchiveAddress(const std::wstring& download_server, const Addon& addon);

}  // namespace panel
