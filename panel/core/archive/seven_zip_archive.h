// Reading and unpacking 7z archives, through the LZMA SDK's decoder (LZMA,
// LZMA2, PPMd, BCJ/BCJ2 and the other filters 7-Zip writes by default).
//
//     panel::SevenZipArchive archive(L"C:\\Temp\\tempupdate.7z");  // throws ArchiveError
//     archive.ExtractAll(L"C:\\Vantora\\php", [](const std::wstring& name, uint64_t done, uint64_t total) {});
//
// Every name is checked (entry_path.h) before the first file is written, and
// a file is put in place only whole, once its checksum matches (one larger
// than a piece of the block stream is written under a temporary name beside
// it first). The blocks are decoded on a thread of their own in bounded
// memory (block_stream.h) while the files before are written, in the
// archive's order, and damage stops the unpacking at the first file it
// reaches: a refused archive leaves the folder as it was, a damaged one may
// leave the whole, checked files before the damage (callers that need
// all-or-nothing unpack into a staging folder first; see
// updates/staged_install.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace panel {

// The message (UTF-8) says what is wrong with the archive, for the administrator.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SevenZipArchive {
public:
    struct Entry {
        std::wstring name;  // as stored, "/" or "\" separated
        bool directory;
        std::uint64_t size;
    };
    // done and total count unpacked bytes; name is the entry being written.
    using Progress = std::function<void(const std::wstring& name, std::uint64_t done, std::uint64_t total)>;

    // Opens the archive and reads its index.
    explicit SevenZipArchive(const std::wstring& path);
    ~SevenZipArchive();
    SevenZipArchive(const SevenZipArchive&) = delete;
    SevenZipArchive& operator=(const SevenZipArchive&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    std::uint64_t total_size() const { return total_size_; }

    // Throws ArchiveError naming the first entry whose name may not be
    // unpacked (see entry_path.h).
    void CheckNames() const;

    // Unpacks every entry below folder (created when missing), replacing
    // files that exist (read-only ones too).
    void ExtractAll(const std::wstring& folder, const Progress& progress = {});

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    std::wstring path_;
    std::vector<Entry> entries_;
    std::uint64_t total_size_ = 0;
};

}  // namespace panel
