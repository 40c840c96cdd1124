// Puts the files of an update archive over a program's folder all or
// nothing: the archive's digest and names are checked and the whole archive
// is unpacked into a staging folder before the first file in the target
// changes; files are then moved in, each replaced file kept aside until the
// last one is in place, and a failure at any step puts everything back.
//
// When the update replaces the running program, its executable is moved
// aside (Windows lets a running program be renamed, not overwritten) only
// after the archive has been checked and unpacked, and is moved back when
// the install fails.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace panel {

// The message (UTF-8) says why nothing was changed.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StagedInstall {
    std::wstring archive;          // the downloaded 7z archive
    std::wstring expected_sha256;  // hex; empty: not checked (the administrator agreed)
    std::wstring target;           // the folder the archive's names are relative to
    std::wstring work_folder;      // for the staging and backup folders; on the target's volume
    std::wstring running_program;  // the running executable the archive replaces, or empty
    std::wstring program_aside;    // where running_program is moved to
    std::function<void(const std::wstring& name, std::uint64_t done, std::uint64_t total)> progress;
};

// Throws UpdateError when the install did not happen; the target is then
// as it was.
void InstallArchive(const StagedInstall& install);

}  // namespace panel
