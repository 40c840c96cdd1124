#include "panel/core/archive/seven_zip_archive.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "panel/core/archive/entry_path.h"
#include "panel/core/archive/file_write_queue.h"
#include "panel/core/archive/lzma2_block_decoder.h"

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

struct BufferFree {
    void operator()(Byte* buffer) const { ISzAlloc_Free(&kAlloc, buffer); }
};

struct FileBytes {
    const Byte* data;
    size_t size;
};

// Hands out the unpacked bytes of the archive's files in index order, one
// solid block in memory at a time. An LZMA2 block (what 7-Zip writes by
// default) is decoded on a thread of its own, and a file is handed out as
// soon as its last byte is decoded and its checksum matches, so writing the
// front of a block overlaps decoding the rest. Other blocks (filters, PPMd)
// are decoded whole by the SDK first. A file without a checksum of its own
// waits for the whole block, which its block's checksum, when stored, guards.
class BlockSource {
public:
    BlockSource(const CSzArEx& db, ILookInStreamPtr input, const std::wstring& archive)
        : db_(db), input_(input), archive_(archive) {}

    // Throws ArchiveError naming the file when its bytes cannot be had.
    FileBytes File(UInt32 index, const std::wstring& name) {
        const UInt32 folder = db_.FileToFolder[index];
        if (folder == static_cast<UInt32>(-1)) return {nullptr, 0};
        if (folder != folder_) {
            Finish();
            Open(folder, name);
        }
        const UInt64 start = db_.UnpackPositions[db_.FolderToFile[folder]];
        const size_t offset = static_cast<size_t>(db_.UnpackPositions[index] - start);
        const size_t size = static_cast<size_t>(SzArEx_GetFileSize(&db_, index));
        if (offset > size_ || size > size_ - offset) Fail(name, SZ_ERROR_FAIL);
        const bool has_crc = SzBitWithVals_Check(&db_.CRCs, index);
        if (decoder_ && has_crc) {
            if (SRes result = decoder_->WaitFor(offset + size); result != SZ_OK) Fail(name, result);
        } else {
            Complete(name);
        }
        if (has_crc && CrcCalc(buffer_.get() + offset, size) != db_.CRCs.Vals[index]) Fail(name, SZ_ERROR_CRC);
        return {buffer_.get() + offset, size};
    }

    // Whether handing out this file frees the bytes handed out before.
    bool LeavesBlock(UInt32 index) const {
        const UInt32 folder = db_.FileToFolder[index];
        return folder != static_cast<UInt32>(-1) && folder != folder_ && folder_ != static_cast<UInt32>(-1);
    }

    // Ends the current block; throws ArchiveError when it is damaged after
    // the last file handed out.
    void Finish() {
        if (folder_ == static_cast<UInt32>(-1)) return;
        Complete(std::wstring());
        decoder_.reset();
        buffer_.reset();
        folder_ = static_cast<UInt32>(-1);
    }

private:
    [[noreturn]] void Fail(const std::wstring& name, SRes result) const {
        if (name.empty()) throw ArchiveError(utf8(archive_) + " cannot be unpacked: " + describe(result));
        throw ArchiveError(utf8(name) + " cannot be unpacked from " + utf8(archive_) + ": " + describe(result));
    }

    void Open(UInt32 folder, const std::wstring& name) {
        folder_ = folder;
        size_ = static_cast<size_t>(SzAr_GetFolderUnpackSize(&db_.db, folder));
        buffer_.reset(size_ ? static_cast<Byte*>(ISzAlloc_Alloc(&kAlloc, size_)) : nullptr);
        if (size_ && !buffer_) Fail(name, SZ_ERROR_MEM);
        complete_ = true;
        Byte property = 0;
        UInt64 pack_start = 0, pack_size = 0;
        if (Lzma2Only(folder, property, pack_start, pack_size)) {
            decoder_ = std::make_unique<Lzma2BlockDecoder>(input_, pack_start, pack_size, property, buffer_.get(), size_);
            complete_ = false;
            return;
        }
        if (SRes result = SzAr_DecodeFolder(&db_.db, folder, input_, db_.dataPos, buffer_.get(), size_, &kAlloc);
            result != SZ_OK)
            Fail(name, result);
        complete_ = true;
    }

    // Whether the block is one LZMA2 stream without filters, and where.
    bool Lzma2Only(UInt32 folder, Byte& property, UInt64& pack_start, UInt64& pack_size) const {
        constexpr UInt32 kLzma2 = 0x21;
        const CSzAr& ar = db_.db;
        const Byte* data = ar.CodersData + ar.FoCodersOffsets[folder];
        CSzData coders{data, ar.FoCodersOffsets[folder + 1] - ar.FoCodersOffsets[folder]};
        CSzFolder layout;
        if (SzGetNextFolderItem(&layout, &coders) != SZ_OK || coders.Size != 0) return false;
        if (layout.NumCoders != 1 || layout.NumPackStreams != 1 || layout.NumBonds != 0 ||
            layout.UnpackStream != ar.FoToMainUnpackSizeIndex[folder] || layout.Coders[0].MethodID != kLzma2 ||
            layout.Coders[0].NumStreams != 1 || layout.Coders[0].PropsSize != 1)
            return false;
        property = data[layout.Coders[0].PropsOffset];
        const UInt32 stream = ar.FoStartPackStreamIndex[folder];
        pack_start = db_.dataPos + ar.PackPositions[stream];
        pack_size = ar.PackPositions[stream + 1] - ar.PackPositions[stream];
        return true;
    }

    // Waits for the whole block and checks its own checksum when stored.
    void Complete(const std::wstring& name) {
        if (complete_) return;
        if (SRes result = decoder_->Finish(); result != SZ_OK) Fail(name, result);
        if (SzBitWithVals_Check(&db_.db.FolderCRCs, folder_) &&
            CrcCalc(buffer_.get(), size_) != db_.db.FolderCRCs.Vals[folder_])
            Fail(name, SZ_ERROR_CRC);
        complete_ = true;
    }

    const CSzArEx& db_;
    ILookInStreamPtr input_;
    const std::wstring& archive_;
    UInt32 folder_ = static_cast<UInt32>(-1);
    size_t size_ = 0;
    bool complete_ = true;
    std::unique_ptr<Byte, BufferFree> buffer_;
    // Declared after the buffer it decodes into: stopped before it is freed.
    std::unique_ptr<Lzma2BlockDecoder> decoder_;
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
        if (SzAr_GetFolderUnpackSize(&r.db.db, folder) > kMaxBlockSize)
            throw ArchiveError(utf8(path) + " has a solid block larger than " + std::to_string(kMaxBlockSize >> 20) +
                               " MB, more than this reader unpacks at once");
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
    BlockSource blocks(reader_->db, &reader_->look.vt, path_);
    // Declared after the block source: stopped before the bytes it writes are freed.
    FileWriteQueue writers(kWriterThreads);
    // Names queued (folded case): a name stored twice is written after the
    // first write has ended, so the later file wins, as in one-by-one order.
    std::set<std::wstring> queued;
    std::uint64_t done = 0;
    for (UInt32 i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        const std::wstring target = base + L"\\" + CheckEntryPath(entry.name).relative;
        if (entry.directory) {
            make_folder_once(target);
            continue;
        }
        if (progress) progress(entry.name, done, total_size_);
        if (blocks.LeavesBlock(i)) writers.Finish();
        const FileBytes bytes = blocks.File(i, entry.name);
        make_folder_once(target.substr(0, target.find_last_of(L'\\')));
        std::optional<FILETIME> time;
        if (SzBitWithVals_Check(&reader_->db.MTime, i)) {
            const CNtfsFileTime& t = reader_->db.MTime.Vals[i];
            time = FILETIME{t.Low, t.High};
        }
        std::wstring folded = target;
        CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
        if (!queued.insert(std::move(folded)).second) writers.Finish();
        writers.Add([target, bytes, time] { write_file(target, bytes.data, bytes.size, time); });
        done += bytes.size;
    }
    writers.Finish();
    blocks.Finish();
    if (progress) progress(std::wstring(), done, total_size_);
}

}  // namespace panel
