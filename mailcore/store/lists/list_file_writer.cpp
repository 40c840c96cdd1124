/*
 * Turns the list table in memory back into the text of the definitions file. The wording of each
 * line comes from a string list in the resource file, and the numbers used in write_entry are
 * positions in that list, so code and resource have to change together. write_list_file loads and
 * checks the formats before it touches the disk, then holds the table lock from the backup copy
 * until the new file is committed.
 */
#include "mailcore/store/lists/list_file_writer.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/files/file_replace.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "common/text/text_lines.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_table_internal.h"

namespace {

constexpr int kListLineFormats = 3;
// The highest position write_entry uses. A new line format needs this raised too, since the count
// check in write_list_file relies on it.
constexpr int kLastFormat = 50;

// Borrows the stream and the formats; write_list_file owns both and must outlive the writer.
class entry_writer {
public:
    entry_writer(FILE* out, char** formats) : out_(out), formats_(formats) {}

    // The arguments go to fprintf unchecked against a format known only at run time, so their
    // types must match its conversions. That is why callers cast the numeric fields to int or
    // unsigned.
    template <typename... Args>
    void line(int index, Args... args) {
        std::fprintf(out_, formats_[index], args...);
        std::fputc('\n', out_);
    }
    void text_if_set(int index, const char* value) {
        if (value[0]) line(index, value);
    }
    // Leaves the line out when the flag is off, whereas yes_no writes an explicit N.
    void flag_if_on(int index, uint8_t value) {
        if (value) line(index, 'Y');
    }
    void yes_no(int index, uint8_t value) { line(index, value ? 'Y' : 'N'); }

private:
    FILE* out_;
    char** formats_;
};

void write_entry(FILE* out, char** formats, const list_table_entry& entry) {
    const list_definition& d = entry.definition;
    entry_writer w(out, formats);
    w.line(0);
    w.line(1, d.name);
    w.line(2, d.file);
    w.line(3, d.title);
    w.flag_if_on(4, d.title_is_address);
    w.text_if_set(5, d.welcome);
    w.text_if_set(6, d.farewell);
    for (list_node* n = entry.moderators.first; n; n = n->next)
        w.line(7, static_cast<const char*>(dlist_element(&entry.moderators, n)));
    w.flag_if_on(8, d.moderated);
    w.flag_if_on(9, d.restricted);
    w.yes_no(10, d.enumerate);
    w.text_if_set(11, d.errors_to);
    if (d.limit) w.line(12, static_cast<int>(d.limit));
    w.yes_no(13, d.reply_to_list);
    // Mode 2 is written as T and any other nonzero mode as Y; 0 writes no line.
    if (d.anonymous) w.line(14, d.anonymous == 2 ? 'T' : 'Y');
    w.yes_no(15, d.is_public);
    // Without a digest name, the size, wait and default settings are not written either.
    if (d.digest_name[0]) {
        w.line(16, d.digest_name);
        w.line(17, static_cast<int>(d.digest_maxsize));
        w.line(18, static_cast<int>(d.digest_maxwait));
        w.yes_no(19, d.digest_default);
    }
    w.text_if_set(20, d.archive);
    // A fan-out of 0 or 1 gets no line; 4 is written as it stands.
    if (d.fanout > 1) w.line(21, static_cast<int>(d.fanout));
    if (d.list_headers) w.line(22, static_cast<int>(d.list_headers));
    w.text_if_set(23, d.list_help);
    w.text_if_set(24, d.list_signature);
    w.flag_if_on(25, d.concealed);
    if (d.maximum_size) w.line(26, static_cast<int>(d.maximum_size));
    // The format chosen records whether the text is a file name (27) or the password itself (28),
    // so the flag needs no line of its own.
    if (d.password[0]) w.line(d.password_is_file ? 27 : 28, d.password);
    w.yes_no(29, d.confirm_subs);
    w.text_if_set(30, d.cs_template);
    w.yes_no(31, d.mod_redirect);
    w.yes_no(32, d.password_posting);
    w.text_if_set(33, d.posting_password);
    w.yes_no(34, d.p_password_file);
    w.line(35, static_cast<int>(d.prefixing));
    w.text_if_set(36, d.prefix_string);
    w.flag_if_on(37, d.encryption);
    w.text_if_set(38, d.encryption_key);
    w.flag_if_on(39, d.digest_index);
    if (d.autoexpiration) w.line(40, static_cast<int>(d.autoexpiration));
    w.flag_if_on(41, d.no_stripping);
    w.text_if_set(42, d.sub_password);
    w.yes_no(43, d.s_password_file);
    w.line(44, static_cast<int>(d.verp_mode));
    w.line(45, static_cast<int>(d.verp_maxerrs));
    w.line(46, static_cast<unsigned>(d.verp_flags));
    w.line(47, d.verp_filename);
    w.line(48, static_cast<int>(d.list_id));
    w.line(49, d.def_password);
    w.yes_no(50, d.auto_password);
}

void copy_to_backup(const char* path) {
    const char* extension = file_extension(path);
    if (!extension || !*extension) return;
    char backup[MAX_PATH];
    size_t stem = static_cast<size_t>(extension - path);
    if (stem + 5 >= sizeof backup) return;
    std::memcpy(backup, path, stem);
    std::snprintf(backup + stem, sizeof backup - stem, ".BAK");
    CopyFileA(path, backup, FALSE);
}

}  // namespace

int write_list_file(const char* path) {
    if (!path || !*path) return 0;
    resource_string_list* formats = load_resource_string_list(kListLineFormats, nullptr);
    if (!formats) return 0;
    // Position 50 needs at least 51 strings; with fewer, write_entry would read past the end of
    // the array.
    if (formats->count <= kLastFormat) {
        tracked_free(formats);
        return 0;
    }
    lock_list_table(1);
    copy_to_backup(path);
    file_replacement replacement;
    int written = 0;
    if (begin_file_replacement(&replacement, path, "w")) {
        // Access is narrowed while the file is still empty, because the entries written next can
        // contain passwords.
        restrict_file_access(replacement.temp_path);
        for (list_node* n = list_table()->first; n; n = n->next)
            write_entry(replacement.stream, formats->strings,
                        *static_cast<const list_table_entry*>(dlist_element(list_table(), n)));
        for (const std::vector<std::string>& lines : unloaded_list_entries()) {
            std::fputc('\n', replacement.stream);
            for (const std::string& line : lines) std::fprintf(replacement.stream, "%s\n", line.c_str());
        }
        written = commit_file_replacement(&replacement);
    }
    lock_list_table(0);
    tracked_free(formats);
    return written;
}
