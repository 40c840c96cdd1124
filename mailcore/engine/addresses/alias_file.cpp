/*
 * Looks up, adds and deletes mail aliases in a file of fixed-size records sorted by alias. Lookups
 * search the file in place, while a change reads the whole file into memory, edits the records and
 * replaces the file with a new one. Changes in this process take turns through one lock, held from
 * the first check to the replacement; other processes are kept out by the sharing mode while the
 * file is read. A file that stays busy is reported with a number that tells which operation met
 * it: 1 add, 2 delete, 3 search.
 */
#include "mailcore/engine/addresses/alias_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/sorted_record_file.h"
#include "mailcore/engine/addresses/subaddress.h"
#include "common/files/file_replace.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/threads/process_lock.h"

namespace {

constexpr source_id kAliasSource = 44000;
constexpr int kOpenAttempts = 51;
constexpr int kOpenDelayMs = 100;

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

// Clears the field first, so the bytes after the text are zero and the last byte is a terminator.
// Text longer than 179 characters is cut.
void fill_field(char* field, const char* text) {
    std::memset(field, 0, kAliasFieldSize);
    std::strncpy(field, text, kAliasFieldSize - 1);
}

// The file's contents in memory. The header is kept as raw bytes and written back unchanged by a
// rewrite.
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
    // The division drops an incomplete record at the end: with the 128-byte header, a 1000-byte
    // file has 872 bytes left, which makes 2 records of 360. The other 152 bytes are not carried
    // into a rewrite.
    size_t count = static_cast<size_t>((length.QuadPart - kRecordFileHeaderSize) / sizeof(alias_record));
    image->records.resize(count);
    if (count == 0) return true;
    DWORD want = static_cast<DWORD>(count * sizeof(alias_record));
    return ReadFile(file, image->records.data(), want, &got, nullptr) && got == want;
}

// Writes the image beside the alias file and renames it over the alias
// file. The original is only ever replaced whole.
int replace_alias_file(const char* path, const alias_image& image) {
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "wb")) return 0;
    // An image without records also passes: the second fwrite returns 0, which equals the record
    // count, and a file with only its header is written.
    bool ok = std::fwrite(image.header, 1, kRecordFileHeaderSize, replacement.stream) == kRecordFileHeaderSize &&
              std::fwrite(image.records.data(), sizeof(alias_record), image.records.size(), replacement.stream) ==
                  image.records.size();
    if (!ok) {
        abandon_file_replacement(&replacement);
        return 0;
    }
    return commit_file_replacement(&replacement);
}

// Opens the alias file for a rewrite with everyone else shut out and reads
// it whole. 1, 0 (missing or unreadable), or -255 busy (reported).
int load_for_rewrite(const char* path, int problem_number, alias_image* image) {
    HANDLE file;
    int opened = open_shared_file(path, GENERIC_READ, 0, kOpenAttempts, kOpenDelayMs, &file);
    if (opened == SHARED_OPEN_BUSY) report_sharing_problem(problem_number);
    if (opened != SHARED_OPEN_OK) return opened;
    bool ok = read_image(file, image);
    // The handle must be closed before replace_alias_file runs, since a file held open with
    // sharing mode 0 cannot be renamed over.
    CloseHandle(file);
    return ok ? 1 : 0;
}

bool alias_file_usable(const std::string& path) { return !path.empty() && path_kind(path.c_str()) == 1; }

}  // namespace

int search_alias_file(char* value_out, const char* address) {
    // Emptied first, so the caller has a valid empty string even when no file is configured.
    value_out[0] = '\0';
    const std::string& path = local_mail_config().alias_file;
    if (path.empty()) return 0;
    int found = search_record_file(path.c_str(), kOpenAttempts, kOpenDelayMs, sizeof(alias_record), kAliasFieldSize,
                                   kAliasFieldSize, kAliasFieldSize - 1, address, value_out);
    if (found == -255) report_sharing_problem(3);
    return found;
}

int lookup_alias(char* value_out, const char* address) {
    return search_with_subaddress(search_alias_file, value_out, address);
}

int add_alias(const char* alias, const char* value) {
    const std::string path = local_mail_config().alias_file;
    if (!alias || !value || !alias_file_usable(path)) return 0;
    // Taken before the lookup, so that two threads cannot both find the alias missing and both add
    // it.
    lock_scope guard(writer_lock());
    char existing[kAliasFieldSize + 1];
    // This also refuses on -255, because a busy file does not prove the alias is new. With the
    // sub-address option on, "bob+news" is refused when "bob" exists, since the lookup falls back
    // to the address without its tag.
    if (lookup_alias(existing, alias) != 0) return 0;
    alias_image image;
    if (load_for_rewrite(path.c_str(), 1, &image) != 1) return 0;
    alias_record added;
    fill_field(added.alias, alias);
    fill_field(added.value, value);
    image.records.push_back(added);
    // Lookups depend on the file's order, so the record appended at the end is moved to its sorted
    // place before writing.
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
    // Removes each record that matches, duplicates included. When none does, the file is still
    // rewritten with the same records, so deleting an unknown alias can answer 1.
    std::erase_if(image.records, [alias](const alias_record& r) {
        return compare_record_key(r.alias, kAliasFieldSize, alias) == 0;
    });
    return replace_alias_file(path.c_str(), image);
}
