/*
 * Keeps the fixed table of add-ons, looks one up by name and builds the download address of its
 * archive. The table is made on the first call and lives until the program ends, so pointers from
 * FindAddon stay valid.
 */
#include "panel/core/addons/addon_catalogue.h"

namespace panel {

const std::vector<Addon>& Addons() {
    static const std::vector<Addon> addons = {
        {L"Python", L"2.7.2", L"42,8MB", L"42,8MB", L"Apache", L"python_install", L"downloads/addons/Python.7z",
         L"Python", true},
        {L"Perl", L"5.12.3", L"183,0MB", L"32,8MB", L"Apache", L"perl_install", L"downloads/addons/perl.7z", L"Perl",
         true},
        {L"SQLite Database Browser", L"2.0b1", L"16,4MB", L"16,4MB", L"SQLite", L"sqlitebrowser_install",
         L"downloads/addons/DatabaseBrowser.7z", L"addons\\DatabaseBrowser", false},
        {L"MySQL Workbench", L"5.2", L"90,4MB", L"90,4MB", L"MySQL", L"workbench_install",
         L"downloads/addons/workbench.7z", L"addons\\MySQLWorkBench", false},
    };
    return addons;
}

// The match is exact, including case: "Perl" is found, "perl" gives nullptr.
const Addon* FindAddon(const std::wstring& name) {
    for (const Addon& addon : Addons())
        if (name == addon.name) return &addon;
    return nullptr;
}

std::wstring AddonArchiveAddress(const std::wstring& download_server, const Addon& addon) {
    // Exactly one slash joins the parts when the base has none or one: "base" and "base/" both
    // give "base/downloads/addons/perl.7z" for Perl.
    std::wstring address = download_server;
    if (address.empty() || address.back() != L'/') address += L'/';
    return address + addon.archive;
}

}  // namespace panel
