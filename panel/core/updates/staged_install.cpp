/*
 * Installs an archive by unpacking it into a staging folder and then moving its files into the
 * target. InstallArchive runs the checks, moves a named running program aside and passes each file
 * to a Placement, which records its moves. On an UpdateError during placing, those records are
 * undone in reverse, the program is moved back and the error goes on to the caller. The staging
 * and backup folders have fixed names and are deleted at the start, so two installs must not use
 * one work folder at the same time.
 */
#include "panel/core/updates/staged_install.h"

#include <windows.h>

#include <set>
#include <vector>

#include "panel/core/archive/entry_path.h"
#include "panel/core/archive/seven_zip_archive.h"
#include "panel/core/crypto/file_sha256.h"
#include "panel/formkit/application.h"

namespace panel {

namespace {

using formkit::narrow;

// Stops at three characters so that "C:\" keeps its backslash; "C:" alone would mean the current
// folder of that drive.
std::wstring without_trailing_slash(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::string last_error() {
    // Read first, because the calls below can overwrite it.
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When the system has no text for the code, its number stands in. The trailing line break of
    // system messages is cut off below, so the text can end a sentence.
    std::wstring out = text ? text : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
    return narrow(out);
}

// Empties the folder depth first, since RemoveDirectoryW takes only empty folders. Failures are
// ignored, and a folder that does not exist is no error.
void delete_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                delete_tree(path);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared beforehand.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

bool is_folder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates the missing folders of path below base and records them, deepest last.
bool make_folders_below(const std::wstring& base, const std::wstring& relative, std::vector<std::wstring>& made) {
    // Each backslash ends one folder: "a\b\c.txt" makes a, then a\b, and leaves c.txt alone. To
    // have the last part made as well, the caller appends a backslash, as place_folder does.
    size_t at = 0;
    while ((at = relative.find(L'\\', at)) != std::wstring::npos) {
        std::wstring folder = base + L"\\" + relative.substr(0, at);
        if (!is_folder(folder)) {
            if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
            // Only folders created here are recorded, so an undo leaves those that were there
            // before.
            made.push_back(folder);
        }
        ++at;
    }
    return true;
}

// Moves files into the target one by one and can undo every move.
class Placement {
public:
    Placement(std::wstring target, std::wstring staging, std::wstring backup)
        : target_(std::move(target)), staging_(std::move(staging)), backup_(std::move(backup)) {}

    // Moves an existing file to the backup folder, records that, and only then moves the new file
    // in. Each failure throws and leaves the records so that undo can restore the state before the
    // first call.
    void place(const std::wstring& relative) {
        const std::wstring destination = target_ + L"\\" + relative;
        if (!make_folders_below(target_, relative, made_))
            throw UpdateError("cannot create the folder of " + narrow(destination) + ": " + last_error());
        Placed placed{relative, false};
        if (exists(destination)) {
            if (is_folder(destination))
                throw UpdateError(narrow(destination) + " is a folder, the update has a file of that name");
            // Not added to made_: the backup folder is deleted whole at the end.
            std::vector<std::wstring> backup_folders;
            if (!make_folders_below(backup_, relative, backup_folders) ||
                !MoveFileExW(destination.c_str(), (backup_ + L"\\" + relative).c_str(), MOVEFILE_REPLACE_EXISTING))
                throw UpdateError("cannot replace " + narrow(destination) + " (is it in use?): " + last_error());
            placed.replaced = true;
        }
        // Recorded before the new file moves in. If that move fails, undo sees replaced set and
        // moved_in unset, so it restores the old file without deleting anything.
        placed_.push_back(placed);
        if (!MoveFileExW((staging_ + L"\\" + relative).c_str(), destination.c_str(), 0))
            throw UpdateError("cannot write " + narrow(destination) + ": " + last_error());
        placed_.back().moved_in = true;
    }

    // An archive's folder, also an empty one (an update's logs\, an
    // application's cache\): the archive is put in place whole.
    void place_folder(const std::wstring& relative) {
        const std::wstring destination = target_ + L"\\" + relative;
        if (!make_folders_below(target_, relative + L"\\", made_))
            throw UpdateError("cannot create the folder " + narrow(destination) + ": " + last_error());
    }

    // Needs the backup folder intact. Going backwards removes deeper folders before their parents,
    // and RemoveDirectoryW leaves a folder alone that still holds something else. Both lists end
    // up empty, so a second call does nothing.
    void undo() {
        for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
            const std::wstring destination = target_ + L"\\" + it->relative;
            if (it->moved_in) DeleteFileW(destination.c_str());
            if (it->replaced)
                MoveFileExW((backup_ + L"\\" + it->relative).c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        placed_.clear();
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) RemoveDirectoryW(it->c_str());
        made_.clear();
    }

private:
    struct Placed {
        std::wstring relative;
        // True when the earlier file now lies in the backup folder.
        bool replaced;
        bool moved_in = false;
    };
    std::wstring target_, staging_, backup_;
    std::vector<Placed> placed_;
    std::vector<std::wstring> made_;
};

}  // namespace

void InstallArchive(const StagedInstall& install) {
    if (!install.expected_sha256.empty()) {
        // Taken before any folder is touched, so a refused archive leaves the disk as it was.
        const std::wstring actual = FileSha256(install.archive);
        if (actual.empty()) throw UpdateError("the archive " + narrow(install.archive) + " cannot be read");
        if (!SameSha256(install.expected_sha256, actual))
            throw UpdateError("the archive's SHA-256 digest " + narrow(actual) + " differs from the update list's " +
                              narrow(install.expected_sha256) + "; the archive was refused");
    }
    const std::wstring target = without_trailing_slash(install.target);
    const std::wstring work = without_trailing_slash(install.work_folder);
    const std::wstring staging = work + L"\\~update-staging";
    const std::wstring backup = work + L"\\~update-backup";
    // Leftovers of an interrupted install would otherwise mix with the new files.
    delete_tree(staging);
    delete_tree(backup);

    std::vector<std::wstring> files, folders;
    std::set<std::wstring> seen;  // folded case: a name stored twice is placed once
    try {
        SevenZipArchive archive(install.archive);
        archive.CheckNames();
        archive.ExtractAll(staging, install.progress);
        for (const SevenZipArchive::Entry& entry : archive.entries())
            if (entry.directory) {
                folders.push_back(CheckEntryPath(entry.name).relative);
            } else {
                std::wstring relative = CheckEntryPath(entry.name).relative;
                std::wstring folded = relative;
                CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
                // Windows treats "Readme.txt" and "README.TXT" as one file. Placing it twice would
                // fail, because the first move already took it out of staging. The spelling met
                // first is the one used.
                if (seen.insert(folded).second) files.push_back(relative);
            }
    } catch (const ArchiveError& error) {
        delete_tree(staging);
        throw UpdateError(error.what());
    }

    if (!CreateDirectoryW(backup.c_str(), nullptr) || (!is_folder(target) && !CreateDirectoryW(target.c_str(), nullptr))) {
        // Saved before the clean-up, whose own calls would replace the error code.
        std::string why = last_error();
        delete_tree(staging);
        delete_tree(backup);
        throw UpdateError("cannot prepare " + narrow(target) + ": " + why);
    }

    bool program_moved = false;
    if (!install.running_program.empty()) {
        // Clears away a program left here by an earlier update; having none is fine.
        DeleteFileW(install.program_aside.c_str());
        if (!MoveFileExW(install.running_program.c_str(), install.program_aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            std::string why = last_error();
            delete_tree(staging);
            delete_tree(backup);
            throw UpdateError("cannot move " + narrow(install.running_program) + " aside: " + why);
        }
        program_moved = true;
    }

    Placement placement(target, staging, backup);
    try {
        // Files come first and create the folders they need; the folder pass then adds those that
        // are still missing, such as empty ones.
        for (const std::wstring& file : files) placement.place(file);
        for (const std::wstring& folder : folders) placement.place_folder(folder);
    } catch (const UpdateError&) {
        // The order matters: undo needs the backup files, and it removes a new executable that may
        // already stand at running_program. The move back has no replace flag and would fail if
        // that file were still there.
        placement.undo();
        if (program_moved) MoveFileExW(install.program_aside.c_str(), install.running_program.c_str(), 0);
        delete_tree(staging);
        delete_tree(backup);
        throw;
    }
    // Only staging and backup go; the program moved aside stays until the next install deletes it.
    delete_tree(staging);
    delete_tree(backup);
}

}  // namespace panel
