// Loading and saving a mailbox's folder hierarchy: HIERARCH.ZF, or, when it
// is missing, the legacy tray files (MAIN.ZFT and the trays it names), or
// else the default tree of every location's folders.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/text/fields.h"
#include "mailcore/store/formats/version2/version2_module.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "mailcore/store/mailbox/mailbox_manager.h"

namespace {

constexpr source_id kSource = 13200;
constexpr size_t kLineLimit = 150;
constexpr int kTrayDepthLimit = 32;
constexpr const char* kLegacyMainTray = "MAIN.ZFT";

// One line of at most size-1 bytes without its line end; the rest of a
// longer line is read and dropped, *cut says so. False at the end.
bool read_line(FILE* stream, char* out, size_t size, bool* cut) {
    *cut = false;
    size_t length = 0;
    int c;
    bool any = false;
    while ((c = fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (length + 1 < size)
            out[length++] = static_cast<char>(c);
        else
            *cut = true;
    }
    out[length] = '\0';
    return any;
}

folder_record* folder_by_id(mailbox_record* mailbox, const char* id) {
    for (list_node* node = mailbox->folders.first; node; node = node->next) {
        auto* folder = static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
        char own[sizeof folder->id + 1];
        memcpy(own, folder->id, sizeof folder->id);
        own[sizeof folder->id] = '\0';
        if (own[0] && lstrcmpiA(own, id) == 0) return folder;
    }
    return nullptr;
}

// One HIERARCH.ZF line into an entry; false for a line that is not one.
bool parse_line(mailbox_record* mailbox, const char* line) {
    if (!(line[0] >= '0' && line[0] <= '9') || strlen(line) > kLineLimit) return false;
    char kind[kLineLimit + 1], flags[kLineLimit + 1], id[kLineLimit + 1], parent[kLineLimit + 1],
        name[kLineLimit + 1];
    int at = 0;
    for (char* field : {kind, flags, id, parent}) {
        at = next_quoted_field(line, ",", nullptr, field, kLineLimit + 1, at);
        if (at <= 0) return false;
    }
    name[0] = '\0';
    int after = next_quoted_field(line, ",", nullptr, name, kLineLimit + 1, at);
    if (after < 0) return false;
    if (strlen(kind) != 1 || kind[0] < '0' || kind[0] > '2') return false;
    hierarchy_entry entry{};
    entry.kind = static_cast<int16_t>(kind[0] - '0');
    if (entry.kind != HIERARCHY_FOLDER && !name[0]) return false;
    if (strlen(id) >= sizeof entry.id || strlen(parent) >= sizeof entry.parent || strcmp(id, parent) == 0)
        return false;
    entry.flags = static_cast<uint32_t>(strtoul(flags, nullptr, 10));
    lstrcpynA(entry.id, id, sizeof entry.id);
    lstrcpynA(entry.parent, parent, sizeof entry.parent);
    if (entry.kind == HIERARCHY_FOLDER) entry.folder = folder_by_id(mailbox, id);
    return append_hierarchy_entry(mailbox, entry, entry.kind == HIERARCHY_FOLDER ? nullptr : name) != nullptr;
}

// Reads HIERARCH.ZF; false when it is missing or held no entry. A file with
// lines that cannot be read is reported and kept aside before the tree is
// completed from the folders found.
bool read_hierarchy_file(mailbox_record* mailbox) {
    char path[MAX_PATH];
    if (!mailbox_file_path(mailbox, path, sizeof path, kHierarchyFile)) return false;
    FILE* stream = counted_fopen(path, "rb");
    if (!stream) return false;
    char line[256];
    bool cut = false;
    int entries = 0, damaged = 0;
    while (read_line(stream, line, sizeof line, &cut)) {
        if (!line[0]) continue;
        if (!cut && parse_line(mailbox, line))
            ++entries;
        else
            ++damaged;
    }
    counted_fclose(stream);
    if (damaged > 0) {
        char kept[MAX_PATH];
        if (mailbox_file_path(mailbox, kept, sizeof kept, kDamagedHierarchyFile)) CopyFileA(path, kept, FALSE);
        write_system_message_fmt(kSource, MSG_SIGNIFICANT,
                                 "FOLDER: User '%.25s', %d line(s) of HIERARCH.ZF cannot be read; the folder tree "
                                 "is rebuilt from the folders found (the file is kept as HIERARCH.BAD)",
                                 mailbox->user, damaged);
    }
    return entries > 0;
}

// A legacy tray file's members: sub-tray files become trays named by their
// first line, version-2 master files are matched to folders by their id.
void import_tray_file(mailbox_record* mailbox, const char* file, hierarchy_entry* tray,
                      std::set<std::string>& seen, int depth) {
    char path[MAX_PATH];
    if (depth > kTrayDepthLimit || strpbrk(file, "\\/:") || !mailbox_file_path(mailbox, path, sizeof path, file))
        return;
    std::string key = file;
    CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    if (!seen.insert(key).second) return;  // a tray that names itself or an ancestor
    FILE* stream = counted_fopen(path, "rb");
    if (!stream) return;
    char line[80];
    bool cut = false;
    int number = 0;
    while (read_line(stream, line, sizeof line, &cut)) {
        if (++number <= 2 || !line[0]) continue;
        char upper[80];
        lstrcpynA(upper, line, sizeof upper);
        CharUpperA(upper);
        if (strstr(upper, ".ZFT")) {
            char name[80] = "";
            char sub_path[MAX_PATH];
            if (strpbrk(line, "\\/:") || !mailbox_file_path(mailbox, sub_path, sizeof sub_path, line)) continue;
            if (seen.count(upper)) continue;  // a tray that names itself or an ancestor
            if (FILE* sub = counted_fopen(sub_path, "rb")) {
                bool sub_cut;
                read_line(sub, name, sizeof name, &sub_cut);
                counted_fclose(sub);
            }
            if (!name[0]) continue;
            if (hierarchy_entry* child = add_hierarchy_entry(mailbox, HIERARCHY_TRAY, name, nullptr, tray, false))
                import_tray_file(mailbox, line, child, seen, depth + 1);
        } else if (strstr(upper, ".ZFM")) {
            // A bare name lies in the mailbox directory; a path is taken as written.
            char master[MAX_PATH];
            if (strpbrk(line, "\\/:"))
                lstrcpynA(master, line, sizeof master);
            else if (!mailbox_file_path(mailbox, master, sizeof master, line))
                continue;
            char id[40];
            if (!fpv2_get_folder_id(master, id, sizeof id)) continue;
            folder_record* folder = folder_by_id(mailbox, id);
            if (folder && !find_hierarchy_entry(mailbox, folder->id))
                add_hierarchy_entry(mailbox, HIERARCHY_FOLDER, nullptr, folder, tray, false);
        }
    }
    counted_fclose(stream);
}

}  // namespace

void SERVICE_CALL load_hierarchy(mailbox_record* mailbox) {
    if (!mailbox) return;
    free_hierarchy(mailbox);
    for (location_record* location : mailbox->locations)
        if (location) location->flags &= ~LOCATION_IN_HIERARCHY;
    if (!read_hierarchy_file(mailbox)) {
        free_hierarchy(mailbox);
        if (location_record* home = mailbox->locations[0]) {
            hierarchy_entry tray{};
            tray.kind = HIERARCHY_LOCATION_TRAY;
            tray.flags = HIERARCHY_EXPANDED;
            lstrcpynA(tray.id, home->id, sizeof tray.id);
            if (hierarchy_entry* top = append_hierarchy_entry(mailbox, tray, "My Mailbox")) {
                std::set<std::string> seen;
                import_tray_file(mailbox, kLegacyMainTray, top, seen, 0);
            }
        }
    }
    synchronise_hierarchy(mailbox);
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if (entry->kind != HIERARCHY_FOLDER) entry->flags |= HIERARCHY_EXPANDED;
    }
    build_hierarchy_view(mailbox);
}

int write_hierarchy_file(mailbox_record* mailbox) {
    if (!mailbox || mailbox->hierarchy.element_size != sizeof(hierarchy_entry) || !mailbox->hierarchy.first) return 0;
    char path[MAX_PATH], temporary[MAX_PATH];
    if (!mailbox_file_path(mailbox, path, sizeof path, kHierarchyFile) ||
        !mailbox_file_path(mailbox, temporary, sizeof temporary, "HIERARCH.TMP"))
        return 0;
    FILE* stream = counted_fopen(temporary, "wb");
    if (!stream) return 0;
    bool ok = true;
    for (list_node* node = mailbox->hierarchy.first; node && ok; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if ((entry->flags & HIERARCHY_TRANSIENT) || (entry->folder && (entry->folder->flags & FOLDER_SHARED_UNSAVED)))
            continue;
        char id[2 * sizeof entry->id + 3], parent[2 * sizeof entry->parent + 3];
        quote_for_file(id, entry->id);
        quote_for_file(parent, entry->parent);
        const char* name = hierarchy_entry_name(entry);
        std::string quoted(2 * strlen(name) + 3, '\0');
        quote_for_file(quoted.data(), name);
        bool unmatched = entry->kind == HIERARCHY_FOLDER && !entry->folder;
        // The view-only marks are not kept.
        uint32_t flags = entry->flags & ~HIERARCHY_UNREAD;
        ok = fprintf(stream, "%d,%ld,%s,%s,%s\n", entry->kind, static_cast<long>(flags), id, parent,
                     unmatched ? "Name_Unavailable" : quoted.c_str()) > 0;
    }
    if (fflush(stream) != 0) ok = false;
    if (counted_fclose(stream) != 0) ok = false;
    // The old file is replaced only by a complete new one.
    if (!ok || !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temporary);
        return 0;
    }
    return 1;
}

void SERVICE_CALL save_hierarchy(mailbox_record* mailbox) {
    if (!mailbox) return;
    write_hierarchy_file(mailbox);
    free_hierarchy(mailbox);
}
