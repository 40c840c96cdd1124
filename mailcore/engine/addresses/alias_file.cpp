#include "mailcore/engine/addresses/alias_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/sorted_record_file.h"
#include "mailcore/engine/addresses/subaddress.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/text/case_fold.h"
#include "mailcore/engine/threads/process_lock.h"

namespace {

constexpr source_id kAliasSource = 44000;
constexpr int kOpenAttempts = 51;
constexpr int kOpenDelayMs = 100;

std::atomic<alias_rewrite_check> rewrite_check{nullptr};

// Writers of this process queue here; other processes meet the sharing mode.
process_lock& writer_lock() {
    static process_lock lock;
    return lock;
}

void report_sharing_problem(int number) {
    char text[64];
    std::snprintf(text, sizeof text, "Core: Alias file sharing problem #%d.\n", number);
    write_system_message(kAliasSource, MSG_SIGNIFICANT, text);
}

void fill_field(char* field, const char* text) {
    std::memset(field, 0, kAliasFieldSize);
    std::strncpy(field, text, kAliasFieldSize - 1);
}

struct alias_image {
    char header[kRecordFileHeaderSize];
    std::vector<alias_record> records;
};

bool read_image(HANDLE file, alias_image* image) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length) || length.QuadPart < kRecordFileHeaderSize) return false;
    DWORD got = 0;
    if (!ReadFile(file, image->header, kRecordFileHeaderSize, &got, nullptr) || got != kRecordFileHeaderSize)
        return false;
    size_t count = static_cast<size_t>((length.QuadPart - kRecordFileHeaderSize) / sizeof(alias_record));
    image->records.resize(count);
    if (count == 0) return true;
    DWORD want = static_cast<DWORD>(count * sizeof(alias_record));
    return ReadFile(file, image->records.data(), want, &got, nullptr) && got == want;
}

bool write_all(HANDLE file, const void* data, DWORD size) {
    DWORD put = 0;
    return WriteFile(file, data, size, &put, nullptr) && put == size;
}

// Writes the image beside the alias file and renames it over the alias
// file. The original is only ever replaced whole.
int replace_alias_file(const char* path, const alias_image& image) {
    std::string directory(path);
    size_t slash = directory.find_last_of("\\/:");
    directory = slash == std::string::npos ? std::string(".") : directory.substr(0, slash + 1);
    char temp_path[MAX_PATH];
    if (!make_unique_file_name(temp_path, sizeof temp_path, directory.c_str(), "AL", "TMP")) return 0;
    HANDLE out = CreateFileA(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 0;
    bool ok = write_all(out, image.header, kRecordFileHeaderSize) &&
              (image.records.empty() ||
               write_all(out, image.records.data(), static_cast<DWORD>(image.records.size() * sizeof(alias_record)))) &&
              FlushFileBuffers(out);
    CloseHandle(out);
    alias_rewrite_check check = rewrite_check.load();
    if (ok && check && !check(temp_path)) ok = false;
    if (ok) ok = MoveFileExA(temp_path, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileA(temp_path);
    return ok ? 1 : 0;
}

// Opens the alias file for a rewrite with everyone else shut out and reads
// it whole. 1, 0 (missing or unreadable), or -255 busy (reported).
int load_for_rewrite(const char* path, int problem_number, alias_image* image) {
    HANDLE file;
    int opened = open_shared_file(path, GENERIC_READ, 0, kOpenAttempts, kOpenDelayMs, &file);
    if (opened == SHARED_OPEN_BUSY) report_sharing_problem(problem_number);
    if (opened != SHARED_OPEN_OK) return opened;
    bool ok = read_image(file, image);
    CloseHandle(file);
    return ok ? 1 : 0;
}

bool alias_file_usable(const std::string& path) { return !path.empty() && path_kind(path.c_str()) == 1; }

}  // namespace

void set_alias_rewrite_check(alias_rewrite_check check) { rewrite_check = check; }

int search_alias_file(char* value_out, const char* address) {
    value_out[0] = '\0';
    const std::string& path = local_mail_config().alias_file;
    if (path.empty()) return 0;
    HANDLE file;
    int opened = open_shared_file(path.c_str(), GENERIC_READ, FILE_SHARE_READ, kOpenAttempts, kOpenDelayMs, &file);
    if (opened == SHARED_OPEN_BUSY) {
        report_sharing_problem(3);
        return -255;
    }
    if (opened != SHARED_OPEN_OK) return 0;
    int found = search_sorted_records(file, sizeof(alias_record), kAliasFieldSize, kAliasFieldSize,
                                      kAliasFieldSize - 1, address, value_out);
    CloseHandle(file);
    return found;
}

int lookup_alias(char* value_out, const char* address) {
    int found = search_alias_file(value_out, address);
    if (found != 0 || !(local_mail_config().autoaddress & AUTOADDRESS_SUBADDRESS)) return found;
    char plain[1024];
    if (!strip_subaddress(plain, sizeof plain, address)) return 0;
    return search_alias_file(value_out, plain);
}

int add_alias(const char* alias, const char* value) {
    const std::string path = local_mail_config().alias_file;
    if (!alias || !value || !alias_file_usable(path)) return 0;
    lock_scope guard(writer_lock());
    char existing[kAliasFieldSize + 1];
    if (lookup_alias(existing, alias) != 0) return 0;
    alias_image image;
    if (load_for_rewrite(path.c_str(), 1, &image) != 1) return 0;
    alias_record added;
    fill_field(added.alias, alias);
    fill_field(added.value, value);
    image.records.push_back(added);
    std::stable_sort(image.records.begin(), image.records.end(), [](const alias_record& a, const alias_record& b) {
        return compare_text_nocase_n(a.alias, b.alias, kAliasFieldSize) < 0;
    });
    return replace_alias_file(path.c_str(), image);
}

int delete_alias(const char* alias) {
    const std::string path = local_mail_config().alias_file;
    if (!alias || !alias_file_usable(path)) return 0;
    lock_scope guard(writer_lock());
    alias_image image;
    if (load_for_rewrite(path.c_str(), 2, &image) != 1) return 0;
    std::erase_if(image.records, [alias](const alias_record& r) {
        return compare_record_key(r.alias, kAliasFieldSize, alias) == 0;
    });
    return replace_alias_file(path.c_str(), image);
}
