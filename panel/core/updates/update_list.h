// The update list "updates.xml" from the download server: one `software`
// element per program, direct children of the root, in document order, with
// the texts of `program`, `version`, `url`, `extra` and the optional
// `sha256` (the archive's digest in hex; an archive whose digest differs is
// refused, and without one the panel asks before installing).
#pragma once

#include <string>
#include <vector>

namespace panel {

struct UpdateEntry {
    std::wstring program;
    std::wstring version;
    std::wstring url;
    std::wstring extra;
    std::wstring sha256;
};

// Empty when the file is missing or not well-formed XML; a missing child
// element gives an empty text.
std::vector<UpdateEntry> ReadUpdateList(const std::wstring& path);

// The address of the list on a download server given by its base address
// (with or without a trailing slash).
std::wstring UpdateListAddress(const std::wstring& download_server);

}  // namespace panel
