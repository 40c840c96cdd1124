#include "panel/core/archive/seven_zip_archive.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "panel/core/archive/block_stream.h"
#include "panel/core/archive/entry_path.h"
#include "panel/core/archive/file_write_queue.h"

extern "C" {
#include "sevenzip/7z.h"
#include "sevenzip/7zAlloc.h"
#include "sevenzip/7zCrc.h"
#include "sevenzip/7zFile.h"
}

namespace panel {

namespace {

const ISzAlloc kAlloc = {SzAlloc, SzFree};
constexpr size_t kInputBufferSize = size_t{1} << 20;
// Files written at once: one file's waits for the system overlap the next
// one's work.
constexpr unsigned kWriterThreads = 2;
// Whole files waiting for a writer, each at most one piece of the block
// stream: bounds what the writes hold.
constexpr std::size_t kWaitingWrites = 8;

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string describe(SRes result) {
    switch (result) {
        case SZ_ERROR_DATA: return "its data is damaged";
        case SZ_ERROR_CRC: return "a checksum does not match (the archive is damaged)";
        case SZ_ERROR_MEM: return "not enough memory to unpack it";
        case SZ_ERROR_UNSUPPORTED: return "it uses a compression method or feature this reader does not support";
        case SZ_ERROR_INPUT_EOF: return "it is cut short";
        case SZ_ERROR_NO_ARCHIVE: return "it is not a 7z archive";
        case SZ_ERROR_ARCHIVE: return "its index is damaged or it is cut short";
        case SZ_ERROR_READ: return "it cannot be read";
        default: return "error " + std::to_string(result);
    }
}

std::wstring system_text(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = text ? text : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
    return out;
}

// Creates every folder of path (a full path without trailing backslash).
void make_folders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); ; at = path.find(L'\\', at + 1)) {
        std::wstring part = path.substr(0, at);
        if (!CreateDirectoryW(part.c_str(), nullptr)) {
            DWORD error = GetLastError();
            DWORD attributes = GetFileAttributesW(part.c_str());
            if (error != ERROR_ALREADY_EXISTS || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                attributes == INVALID_FILE_ATTRIBUTES)
                throw ArchiveError("cannot create folder " + utf8(part) + ": " + utf8(system_text(error)));
        }
        if (at == std::wstring::npos) break;
    }
}

// Writes one whole file, replacing one that exists (a read-only one too).
// A file whose writing fails is removed, so none is left half written.
void write_file(const std::wstring& target, const Byte* data, size_t size, const std::optional<FILETIME>& time) {
    HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
            out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (out == INVALID_HANDLE_VALUE)
        throw ArchiveError("cannot write " + utf8(target) + ": " + utf8(system_text(GetLastError())));
    size_t left = size;
    bool written = true;
    while (left > 0 && written) {
        DWORD chunk = static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left), wrote = 0;
        written = WriteFile(out, data, chunk, &wrote, nullptr) && wrote == chunk;
        data += chunk;
        left -= chunk;
    }
    DWORD error = written ? 0 : GetLastError();
    if (written && time) SetFileTime(out, nullptr, nullptr, &*time);
    CloseHandle(out);
    if (!written) {
        DeleteFileW(target.c_str());
        throw ArchiveError("cannot write " + utf8(target) + ": " + utf8(system_text(error)));
    }
}

constexpr UInt32 kAesMethod = 0x06F10701;

bool ends_with_nocase(const std::wstring& text, const wchar_t* suffix) {
    const size_t n = wcslen(suffix);
    return text.size() >= n &&
           CompareStringOrdinal(text.c_str() + text.size() - n, static_cast<int>(n), suffix, static_cast<int>(n), TRUE) ==
               CSTR_EQUAL;
}

// Whether the archive's index is stored encrypted: its packed header names
// the AES coder. Read only to explain an index the reader cannot open.
bool index_is_encrypted(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    Byte start[32];
    DWORD got = 0;
    bool encrypted = false;
    if (ReadFile(file, start, sizeof start, &got, nullptr) && got == sizeof start) {
        UInt64 offset = 0, size = 0;  // little-endian, as the target
        memcpy(&offset, start + 12, sizeof offset);
        memcpy(&size, start + 20, sizeof size);
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(32 + offset);
        if (size > 0 && size <= (1u << 20) && offset < (1ull << 62) && SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
            std::string header(static_cast<size_t>(size), '\0');
            if (ReadFile(file, header.data(), static_cast<DWORD>(size), &got, nullptr) && got == size)
                encrypted = header.find("\x06\xF1\x07\x01", 0, 4) != std::string::npos;
        }
    }
    CloseHandle(file);
    return encrypted;
}

[[noreturn]] void fail(const std::wstring& archive, const std::wstring& name, SRes result) {
    throw ArchiveError(utf8(name) + " cannot be unpacked from " + utf8(archive) + ": " + describe(result));
}

// A file larger than one piece of the block stream, written piece by piece
// under a temporary name beside its target and put in its place only once
// whole and checked; dropped (the temporary file removed) otherwise.
class PartFile {
public:
    explicit PartFile(const std::wstring& target) : target_(target), part_(target + L".vantora-part") {
        handle_ = CreateFileW(part_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            throw ArchiveError("cannot write " + utf8(target_) + ": " + utf8(system_text(GetLastError())));
    }
    ~PartFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        if (!placed_) DeleteFileW(part_.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void Write(const std::vector<Byte>& bytes) {
        DWORD wrote = 0;
        if (!bytes.empty() &&
            (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) || wrote != bytes.size()))
            throw ArchiveError("cannot write " + utf8(target_) + ": " + utf8(system_text(GetLastError())));
    }

    // Puts the whole file in its target's place (over a read-only one too).
    void Place(const std::optional<FILETIME>& time) {
        if (time) SetFileTime(handle_, nullptr, nullptr, &*time);
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        const DWORD attributes = GetFileAttributesW(target_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(target_.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        if (!MoveFileExW(part_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
            throw ArchiveError("cannot write " + utf8(target_) + ": " + utf8(system_text(GetLastError())));
        placed_ = true;
    }

private:
    std::wstring target_, part_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool placed_ = false;
};

}  // namespace

struct SevenZipArchive::Reader {
    CFileInStream file{};
    CLookToRead2 look{};
    CSzArEx db{};
    bool file_open = false;
    bool db_open = false;

    ~Reader() {
        if (db_open) SzArEx_Free(&db, &kAlloc);
        if (look.buf) ISzAlloc_Free(&kAlloc, look.buf);
        if (file_open) File_Close(&file.file);
    }
};

SevenZipArchive::SevenZipArchive(const std::wstring& path) : reader_(std::make_unique<Reader>()), path_(path) {
    static std::once_flag crc_table;
    std::call_once(crc_table, [] { CrcGenerateTable(); });

    Reader& r = *reader_;
    if (WRes error = InFile_OpenW(&r.file.file, path.c_str()); error != 0)
        throw ArchiveError("cannot open " + utf8(path) + ": " + utf8(system_text(static_cast<DWORD>(error))));
    r.file_open = true;
    FileInStream_CreateVTable(&r.file);
    LookToRead2_CreateVTable(&r.look, False);
    r.look.buf = static_cast<Byte*>(ISzAlloc_Alloc(&kAlloc, kInputBufferSize));
    if (!r.look.buf) throw ArchiveError("not enough memory to read " + utf8(path));
    r.look.bufSize = kInputBufferSize;
    r.look.realStream = &r.file.vt;
    LookToRead2_INIT(&r.look);
    SzArEx_Init(&r.db);
    SRes result = SzArEx_Open(&r.db, &r.look.vt, &kAlloc, &kAlloc);
    if (result != SZ_OK) {
        if (result == SZ_ERROR_UNSUPPORTED && index_is_encrypted(path))
            throw ArchiveError(utf8(path) + " cannot be read: it is encrypted (protected by a password), and the panel "
                                            "unpacks no protected archives");
        if (ends_with_nocase(path, L".001"))
            throw ArchiveError(utf8(path) + " cannot be read: it is the first volume of an archive split into several "
                                            "files, and the other volumes are missing");
        throw ArchiveError(utf8(path) + " cannot be read: " + describe(result));
    }
    r.db_open = true;
    for (UInt32 folder = 0; folder < r.db.db.NumFolders; ++folder) {
        const CSzAr& ar = r.db.db;
        CSzData coders{ar.CodersData + ar.FoCodersOffsets[folder], ar.FoCodersOffsets[folder + 1] - ar.FoCodersOffsets[folder]};
        CSzFolder layout;
        if (SzGetNextFolderItem(&layout, &coders) != SZ_OK) continue;
        for (UInt32 i = 0; i < layout.NumCoders; ++i)
            if (layout.Coders[i].MethodID == kAesMethod)
                throw ArchiveError(utf8(path) + " cannot be unpacked: it is encrypted (protected by a password), and the "
                                                "panel unpacks no protected archives");
    }

    entries_.reserve(r.db.NumFiles);
    std::vector<UInt16> name;
    for (UInt32 i = 0; i < r.db.NumFiles; ++i) {
        size_t length = SzArEx_GetFileNameUtf16(&r.db, i, nullptr);
        name.resize(length);
        SzArEx_GetFileNameUtf16(&r.db, i, name.data());
        Entry entry;
        entry.name.assign(name.begin(), name.end() - (length ? 1 : 0));
        entry.directory = SzArEx_IsDir(&r.db, i);
        entry.size = entry.directory ? 0 : SzArEx_GetFileSize(&r.db, i);
        total_size_ += entry.size;
        entries_.push_back(std::move(entry));
    }
    for (UInt32 folder = 0; folder < r.db.db.NumFolders; ++folder) {
        bool streams = false;
        const std::uint64_t memory = BlockStream::MemoryFor(r.db, folder, streams);
        if (streams && memory > BlockStream::kMaxDictionary)
            throw ArchiveError(utf8(path) + " cannot be unpacked: it was packed with a dictionary of " +
                               std::to_string(memory >> 20) + " MB, more than this reader holds in memory (" +
                               std::to_string(BlockStream::kMaxDictionary >> 20) + " MB)");
        if (!streams && memory > BlockStream::kMaxWholeBlock)
            throw ArchiveError(utf8(path) + " cannot be unpacked: it has a block of " + std::to_string(memory >> 20) +
                               " MB packed with a filter or a method that this reader unpacks only whole in memory, "
                               "at most " + std::to_string(BlockStream::kMaxWholeBlock >> 20) + " MB");
    }
}

SevenZipArchive::~SevenZipArchive() = default;

void SevenZipArchive::CheckNames() const {
    for (const Entry& entry : entries_) {
        EntryPath checked = CheckEntryPath(entry.name);
        if (!checked.problem.empty())
            throw ArchiveError("the archive holds the refused name \"" + utf8(entry.name) + "\": " + utf8(checked.problem));
    }
}

void SevenZipArchive::ExtractAll(const std::wstring& folder, const Progress& progress) {
    CheckNames();
    std::wstring base = folder;
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    make_folders(base);

    // Folders already made: under Wine every failed creation costs a round
    // trip to the server, and thousands of files share a few folders.
    std::set<std::wstring> made{base};
    auto make_folder_once = [&made](const std::wstring& path) {
        if (made.insert(path).second) make_folders(path);
    };
    const CSzArEx& db = reader_->db;
    BlockStream blocks(db, &reader_->look.vt);
    // Declared after the block stream: the writes own their bytes, and the
    // stream stops only once they have ended.
    FileWriteQueue writers(kWriterThreads, kWaitingWrites);
    // Names queued (folded case): a name stored twice is written after the
    // first write has ended, so the later file wins, as in one-by-one order.
    std::set<std::wstring> queued;
    std::uint64_t done = 0;
    BlockStream::Piece piece;
    auto next_piece = [&](UInt32 index, const std::wstring& name) {
        if (SRes result = blocks.Next(piece); result != SZ_OK) fail(path_, name, result);
        if (piece.file != index) fail(path_, name, SZ_ERROR_ARCHIVE);
    };
    for (UInt32 i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        const std::wstring target = base + L"\\" + CheckEntryPath(entry.name).relative;
        if (entry.directory) {
            make_folder_once(target);
            continue;
        }
        if (progress) progress(entry.name, done, total_size_);
        make_folder_once(target.substr(0, target.find_last_of(L'\\')));
        std::optional<FILETIME> time;
        if (SzBitWithVals_Check(&db.MTime, i)) {
            const CNtfsFileTime& t = db.MTime.Vals[i];
            time = FILETIME{t.Low, t.High};
        }
        std::wstring folded = target;
        CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
        if (!queued.insert(std::move(folded)).second) writers.Finish();
        if (db.FileToFolder[i] == static_cast<UInt32>(-1)) {
            writers.Add([target, time] { write_file(target, nullptr, 0, time); });
            continue;
        }
        const bool has_crc = SzBitWithVals_Check(&db.CRCs, i);
        next_piece(i, entry.name);
        UInt32 crc = CrcUpdate(CRC_INIT_VAL, piece.bytes.data(), piece.bytes.size());
        std::uint64_t size = piece.bytes.size();
        if (piece.last) {
            if (has_crc && CRC_GET_DIGEST(crc) != db.CRCs.Vals[i]) fail(path_, entry.name, SZ_ERROR_CRC);
            auto bytes = std::make_shared<std::vector<Byte>>(std::move(piece.bytes));
            writers.Add([target, bytes, time] { write_file(target, bytes->data(), bytes->size(), time); });
        } else {
            PartFile part(target);
            part.Write(piece.bytes);
            do {
                next_piece(i, entry.name);
                crc = CrcUpdate(crc, piece.bytes.data(), piece.bytes.size());
                size += piece.bytes.size();
                part.Write(piece.bytes);
                if (progress) progress(entry.name, done + size, total_size_);
            } while (!piece.last);
            if (has_crc && CRC_GET_DIGEST(crc) != db.CRCs.Vals[i]) fail(path_, entry.name, SZ_ERROR_CRC);
            part.Place(time);
        }
        done += size;
    }
    writers.Finish();
    if (SRes result = blocks.Finish(); result != SZ_OK)
        throw ArchiveError(utf8(path_) + " cannot be unpacked: " + describe(result));
    if (progress) progress(std::wstring(), done, total_size_);
}

}  // namespace panel
