/*
 * Builds the list of a message's legacy enclosures from description lines in its header and from
 * uuencode or BinHex markers after them. The two listing calls work out a directory, open the
 * message and hand the handle to list_attachments, which resets the list and reads the header. If
 * that gives no entry, or stops at a complete X-ENCLOSURE-INFO line, the scan goes on from where
 * the handle stands. Entries already listed take the positions of the first markers met, and
 * further markers add entries. File names found in the message pass safe_enclosure_name before
 * they are stored.
 */
#include "mailcore/store/enclosures/attachment_list.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/enclosures/binhex.h"
#include "mailcore/store/enclosures/enclosure_names.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/headers/summary_scan.h"

namespace {

constexpr alloc_id kEntryId = 2700;
constexpr int kHeaderLineSize = 136;
constexpr int kBodyLineSize = 256;
constexpr int kNameLimit = 128;

bool starts_with(const char* text, const char* prefix) { return _strnicmp(text, prefix, strlen(prefix)) == 0; }

const char* value_after(const char* line, const char* prefix) {
    // The line must already be known to start with the prefix, because the length is skipped
    // without a check.
    const char* value = line + strlen(prefix);
    while (*value == ' ' || *value == '\t') ++value;
    return value;
}

// The next comma-separated field; a quoted field keeps its commas and its
// backslash escapes are honoured.
std::string next_info_field(const char*& at) {
    while (*at == ' ' || *at == '\t') ++at;
    // For MAC,"a, b.txt",TEXT successive calls give MAC, then a, b.txt without its quotes, then
    // TEXT. At the end of the string the result is empty and "at" stays on the terminator, so a
    // caller may ask for more fields than the value has.
    std::string field;
    if (*at == '"') {
        for (++at; *at && *at != '"'; ++at) {
            if (*at == '\\' && at[1]) ++at;
            field += *at;
        }
        if (*at == '"') ++at;
        while (*at && *at != ',') ++at;
    } else {
        while (*at && *at != ',') field += *at++;
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
    }
    if (*at == ',') ++at;
    return field;
}

uint32_t four_character_code(const std::string& text) {
    char code[4] = {0, 0, 0, 0};
    // The characters keep their order in memory: "TEXT" is stored as the bytes 54 45 58 54, which
    // read as 0x54584554 on Windows. Shorter text is filled up with zero bytes and longer text is
    // cut to four.
    memcpy(code, text.data(), text.size() < 4 ? text.size() : 4);
    uint32_t value;
    memcpy(&value, code, 4);
    return value;
}

// Stores at most 127 characters and a terminator, although the field has room for 260, so a name
// also fits the 256-byte path in append_entry.
void set_name(attachment_entry* entry, const char* name) { lstrcpynA(entry->name, name, kNameLimit); }

void append_entry(list_header* list, attachment_entry* entry) {
    // Only an X-FILE line gives an entry a full path; the others carry their bare name there.
    if (!entry->path[0]) lstrcpynA(entry->path, entry->name, sizeof entry->path);
    dlist_append(list, entry, kEntryId);
}

// Header descriptions; true when the body is to be scanned for X-ENCLOSURE-INFO.
bool read_header_descriptions(msgfile_handle handle, const char* directory, list_header* list) {
    char line[kHeaderLineSize];
    attachment_entry entry{};
    int lines_seen = 0;
    // Set by an X-FILE line that could not be turned into a path; it keeps the whole entry out of
    // the list, not just the name.
    bool refused = false;
    while (msgfile_read_header_line(handle, line, sizeof line) > 0) {
        char safe[kNameLimit];
        bool describing = true;
        if (starts_with(line, "X-FILE:")) {
            // The file lies beside the folder; only a plain name inside the
            // folder directory is ever joined to it.
            if (directory && *directory && safe_enclosure_name(safe, sizeof safe, value_after(line, "X-FILE:")) &&
                join_path(entry.path, sizeof entry.path, directory, safe)) {
                set_name(&entry, safe);
            } else {
                refused = true;
            }
            // A refused line still counts as a description, so the next line is paired with it and
            // not with the enclosure after it.
            entry.flags |= ATTACH_EXTRACTED_FILE;
        } else if (starts_with(line, "X-ZFUUE:")) {
            if (safe_enclosure_name(safe, sizeof safe, value_after(line, "X-ZFUUE:"))) set_name(&entry, safe);
            entry.flags |= ATTACH_UUENCODED;
        } else if (starts_with(line, "X-BINHEX:")) {
            if (safe_enclosure_name(safe, sizeof safe, value_after(line, "X-BINHEX:"))) set_name(&entry, safe);
            entry.flags |= ATTACH_BINHEX;
        } else if (starts_with(line, "X-FINFO:")) {
            parse_enclosure_info(value_after(line, "X-FINFO:"), &entry);
        } else if (starts_with(line, "X-ENCLOSURE-INFO:")) {
            if (parse_enclosure_info(value_after(line, "X-ENCLOSURE-INFO:"), &entry)) {
                // This line completes an entry by itself, whatever lines_seen says. Reading stops
                // here, which leaves the handle just behind the line for the scan that follows.
                if (!refused) append_entry(list, &entry);
                return true;
            }
            describing = false;
        } else {
            describing = false;
        }
        // Two description lines make one entry, for instance X-FILE followed by X-FINFO. Other
        // header lines in between don't disturb the count, and a single line left over at the end
        // adds nothing.
        if (describing && ++lines_seen == 2) {
            if (!refused) append_entry(list, &entry);
            entry = attachment_entry{};
            lines_seen = 0;
            refused = false;
        }
    }
    return false;
}

bool is_begin_line(const char* line, const char** name) {
    if (strncmp(line, "begin ", 6) != 0) return false;
    const char* at = line + 6;
    while (*at == ' ') ++at;
    // The mode must start with a digit, so prose such as "begin with" is not taken for a file.
    // "begin 644 report.txt" gives "report.txt", a pointer into the caller's line that lasts only
    // as long as that buffer.
    if (*at < '0' || *at > '9') return false;
    while (*at && *at != ' ') ++at;  // the mode field
    while (*at == ' ') ++at;
    *name = at;
    return true;
}

// Number of entries, -1 for a message that cannot be opened or is legacy.
int list_attachments(msgfile_handle handle, const char* directory, list_header* list) {
    // The list is left untouched here, so after -1 it may still hold what it held before. Past
    // this point the handle belongs to this function and is closed on each way out.
    if (handle <= 0) return -1;
    init_attachment_list(list);
    char first[kBodyLineSize];
    if (msgfile_read_line(first, sizeof first, handle) && is_legacy_message_line(first)) {
        msgfile_close(handle);
        return -1;
    }
    // The line read for the legacy test may itself be a description, so the header is read again
    // from the start.
    msgfile_seek(handle, 0);
    bool info_met = read_header_descriptions(handle, directory, list);
    // Must come before the close and without another seek, as the scan starts where the header
    // reading stopped.
    if (info_met || list->count == 0) scan_legacy_attachments(handle, list);
    msgfile_close(handle);
    return list->count;
}

}  // namespace

void init_attachment_list(list_header* list) {
    // The element size tells a list used before from a fresh one, whose nodes must not be cleared.
    // It is read before dlist_init, so the caller has to pass a header that is zeroed or was set
    // up earlier.
    if (list->element_size == sizeof(attachment_entry)) dlist_clear(list);
    dlist_init(list, sizeof(attachment_entry), LIST_COPY_BLOCK, 0);
}

int parse_enclosure_info(const char* value, attachment_entry* entry) {
    const char* at = value;
    // The fields are taken strictly in this order: system, name, code1, code2, number, last field.
    // Each call moves "at", so the calls can't be rearranged, even though the record stores code2
    // ahead of code1.
    std::string system = next_info_field(at);
    std::string name = next_info_field(at);
    if (_strnicmp(system.c_str(), "MAC", 3) == 0) entry->system = ATTACH_SYSTEM_MAC;
    else if (_strnicmp(system.c_str(), "DOS", 3) == 0) entry->system = ATTACH_SYSTEM_DOS;
    char safe[kNameLimit];
    // A name the entry already has, say from an X-FILE line, wins over the one given here.
    if (!name.empty() && safe_enclosure_name(safe, sizeof safe, name.c_str()) && !entry->name[0]) set_name(entry, safe);
    entry->code1 = four_character_code(next_info_field(at));
    entry->code2 = four_character_code(next_info_field(at));
    entry->number = static_cast<int16_t>(atoi(next_info_field(at).c_str()));
    lstrcpynA(entry->last_field, next_info_field(at).c_str(), sizeof entry->last_field);
    return !system.empty() && !name.empty();
}

int scan_legacy_attachments(msgfile_handle handle, list_header* list) {
    int added = 0;
    // The next header entry still waiting for its place in the body. Markers are matched to
    // entries by order alone, not by name, and once this is null each usable marker adds an entry.
    list_node* pending = list->first;
    char line[kBodyLineSize];
    for (;;) {
        // Taken before the read, so the stored position is the start of the marker line and not
        // the line after it.
        int32_t position = msgfile_tell(handle);
        if (!msgfile_read_line(line, sizeof line, handle)) break;
        const char* name = nullptr;
        if (is_begin_line(line, &name)) {
            if (pending) {
                auto* entry = static_cast<attachment_entry*>(dlist_element(list, pending));
                entry->position = position;
                // Replaces the flags from the header instead of adding to them, so the entry now
                // counts as a file inside the body.
                entry->flags = ATTACH_BODY_UUENCODE;
                pending = pending->next;
                continue;
            }
            std::string text = name;
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            // A begin line without a file name ends the scan, and the entries found so far stay.
            if (text.empty()) break;
            attachment_entry entry{};
            char safe[kNameLimit];
            // If the name is refused the entry is still listed, with an empty name but a valid
            // position.
            if (safe_enclosure_name(safe, sizeof safe, text.c_str())) set_name(&entry, safe);
            entry.position = position;
            entry.flags = ATTACH_BODY_UUENCODE;
            append_entry(list, &entry);
            // Counts new entries only; header entries that were given a position are not included.
            ++added;
        } else if (_strnicmp(line, "(THIS FILE MUST BE CONVERTED WITH BINHEX", 40) == 0) {
            if (pending) {
                auto* entry = static_cast<attachment_entry*>(dlist_element(list, pending));
                entry->position = position;
                entry->flags = ATTACH_BODY_BINHEX;
                pending = pending->next;
                continue;
            }
            int32_t after = msgfile_tell(handle);
            char stored[BINHEX_NAME_SIZE];
            // binhex_read_header looks for the marker itself, so it has to start at the marker
            // line again.
            msgfile_seek(handle, position);
            // A marker with no readable header behind it, such as one quoted in a text, adds
            // nothing.
            if (binhex_read_header(handle, stored, nullptr, nullptr)) {
                attachment_entry entry{};
                char safe[kNameLimit];
                if (safe_enclosure_name(safe, sizeof safe, stored)) set_name(&entry, safe);
                entry.position = position;
                entry.flags = ATTACH_BODY_BINHEX;
                append_entry(list, &entry);
                ++added;
            }
            // Reading the header moved the handle into the encoded data; go back so the scan
            // continues with the line after the marker.
            msgfile_seek(handle, after);
        }
    }
    return added;
}

int list_message_attachments(message_summary* summary, list_header* list) {
    char directory[MAX_PATH] = "";
    if (summary && summary->folder) {
        if (!folder_get_property(summary->folder, FMCTL_LOCATION_DIRECTORY, sizeof directory, directory))
            folder_get_property(summary->folder, FMCTL_MAILBOX_DIRECTORY, sizeof directory, directory);
    }
    // If the directory is still empty, read_header_descriptions refuses X-FILE entries, while
    // enclosures in the body are found all the same.
    return list_attachments(msgfile_open_message(summary, 0), directory, list);
}

int list_file_attachments(const char* message_path, list_header* list) {
    if (!message_path) return -1;
    std::string directory = message_path;
    size_t cut = directory.find_last_of("\\/:");
    // A backslash or slash is cut off, but a drive colon is kept: "C:\mail\in.mbx" gives "C:\mail"
    // and "C:in.mbx" gives "C:". A bare file name gives an empty directory.
    directory = cut == std::string::npos ? "" : directory.substr(0, cut + (directory[cut] == ':' ? 1 : 0));
    return list_attachments(msgfile_open(message_path, 0), directory.c_str(), list);
}
