#include "panel/core/archive/seven_zip_archive.h"

#include <windows.h>

#include <mutex>
#include <set>

#include "panel/core/archive/entry_path.h"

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
    if (result != SZ_OK) throw ArchiveError(utf8(path) + " cannot be read: " + describe(result));
    r.db_open = true;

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

    Reader& r = *reader_;
    UInt32 block = 0xFFFFFFFF;
    Byte* buffer = nullptr;
    size_t buffer_size = 0;
    struct BufferRelease {
        Byte*& buffer;
        ~BufferRelease() { ISzAlloc_Free(&kAlloc, buffer); }
    } release{buffer};

    // Folders already made: under Wine every failed creation costs a round
    // trip to the server, and thousands of files share a few folders.
    std::set<std::wstring> made{base};
    auto make_folder_once = [&made](const std::wstring& path) {
        if (made.insert(path).second) make_folders(path);
    };
    std::uint64_t done = 0;
    for (UInt32 i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        const std::wstring target = base + L"\\" + CheckEntryPath(entry.name).relative;
        if (entry.directory) {
            make_folder_once(target);
            continue;
        }
        if (progress) progress(entry.name, done, total_size_);
        size_t offset = 0, size = 0;
        SRes result = SzArEx_Extract(&r.db, &r.look.vt, i, &block, &buffer, &buffer_size, &offset, &size, &kAlloc,
                                     &kAlloc);
        if (result != SZ_OK)
            throw ArchiveError(utf8(entry.name) + " cannot be unpacked from " + utf8(path_) + ": " + describe(result));

        make_folder_once(target.substr(0, target.find_last_of(L'\\')));
        HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            // A read-only file is replaced all the same.
            DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
                out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (out == INVALID_HANDLE_VALUE)
            throw ArchiveError("cannot write " + utf8(target) + ": " + utf8(system_text(GetLastError())));
        const Byte* data = buffer + offset;
        size_t left = size;
        bool written = true;
        while (left > 0 && written) {
            DWORD chunk = static_cast<DWORD>(left > (1u << 30) ? (1u << 30) : left), wrote = 0;
            written = WriteFile(out, data, chunk, &wrote, nullptr) && wrote == chunk;
            data += chunk;
            left -= chunk;
        }
        DWORD error = written ? 0 : GetLastError();
        if (written && SzBitWithVals_Check(&r.db.MTime, i)) {
            const CNtfsFileTime& t = r.db.MTime.Vals[i];
            FILETIME time{t.Low, t.High};
            SetFileTime(out, nullptr, nullptr, &time);
        }
        CloseHandle(out);
        if (!written) throw ArchiveError("cannot write " + utf8(target) + ": " + utf8(system_text(error)));
        done += size;
    }
    if (progress) progress(std::wstring(), done, total_size_);
}

}  // namespace panel
