// Listing a new-mail directory. In normal mode a file whose id and size
// match its newmail.cac entry is taken from the cache without being opened;
// in refresh mode a file already in the folder's list is passed over. Both
// look-ups go through a hash index, so a listing costs one look-up per file.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/formats/new_mail/new_mail_cache.h"
#include "mailcore/store/formats/new_mail/new_mail_internal.h"
#include "mailcore/store/formats/new_mail/new_mail_module.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/messages/msgfile.h"

namespace {

constexpr source_id kSource = 13200;
constexpr size_t kIdCharacters = sizeof(message_summary{}.id) - 1;

// The name the message goes by: the file name, or its short form when the
// long one does not fit a summary's id; null when neither fits.
const char* message_name(const dir_scan_record& scan) {
    // The result points into the scan record, so it holds only until the scan moves on.
    if (strlen(scan.name) <= kIdCharacters) return scan.name;
    if (scan.short_name[0] && strlen(scan.short_name) <= kIdCharacters) return scan.short_name;
    return nullptr;
}

void parse_message_file(const new_mail_instance* self, const char* name, uint32_t size, message_summary* out) {
    *out = message_summary{};
    char path[MAX_PATH];
    if (new_mail_path(self, name, path, sizeof path)) {
        if (msgfile_handle handle = msgfile_open(path, 0)) {
            scan_message_summary(handle, out);
            msgfile_close(handle);
        }
    }
    // Set after the scan, so these values stand whatever it stored. A file that cannot be opened
    // is still listed, with its name and size and otherwise empty fields.
    out->size = size;
    lstrcpynA(out->id, name, sizeof out->id);
    lstrcpynA(out->file_name, name, sizeof out->file_name);
}

// The summary of the scan's current file; false when the file is passed over.
bool take_current(new_mail_instance* self, int refresh, folder_record* folder, message_summary* out,
                  new_mail_search* search) {
    const char* name = message_name(search->scan);
    if (!name) {
        write_system_message_fmt(kSource, MSG_INFORMATIONAL, "NEWMAIL: name too long, not listed: %.60s",
                                 search->scan.name);
        return false;
    }
    if (refresh) {
        // Index look-ups give the stored value, 0 or more, or a negative number for an unknown id.
        if (search->listed.find(name) >= 0) return false;
    } else {
        int32_t cached = search->cached_index.find(name);
        // A file cached at 1200 bytes and now 1250 long fails this test and is parsed again.
        if (cached >= 0 && search->cached[cached].size == search->scan.size) {
            *out = search->cached[cached];
            out->folder = folder;
            return true;
        }
    }
    parse_message_file(self, name, search->scan.size, out);
    out->folder = folder;
    return true;
}

// Moves through the directory until a file is accepted (1) or none is left (0). at_current is true
// just after dir_scan_first, whose entry must be examined before dir_scan_next replaces it. In
// refresh mode with A and B listed and C new, the first call passes over A and B and returns C,
// and the next call returns 0.
int16_t continue_listing(new_mail_instance* self, int refresh, folder_record* folder, message_summary* out,
                         new_mail_search* search, bool at_current) {
    while (search->scanning) {
        if (!at_current && dir_scan_next(&search->scan) != 0) {
            // Later calls then return 0 at once, and ending the search does not close the scan.
            search->scanning = false;
            break;
        }
        at_current = false;
        if (take_current(self, refresh, folder, out, search)) return 1;
    }
    return 0;
}

}  // namespace

int16_t fpln_find_first_message(void* instance, int refresh, folder_record* folder, message_summary* out,
                                void** search_out) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (!self || !out || !search_out) return 0;
    // Handed out before anything can fail, so after a result of 0 the caller must still end the
    // search, or it leaks.
    auto* search = new new_mail_search;
    *search_out = search;
    if (refresh) {
        if (folder && folder->summaries) {
            for (list_node* node = folder->summaries->first; node; node = node->next) {
                auto* summary = static_cast<message_summary*>(dlist_element(folder->summaries, node));
                if (summary) search->listed.add(summary->id, 0);
            }
        }
    } else {
        search->cached = load_new_mail_cache(self->directory);
        // The index stores positions in the cached vector, which must not be reordered or
        // shortened during the search.
        for (size_t i = 0; i < search->cached.size(); ++i)
            search->cached_index.add(search->cached[i].id, static_cast<int32_t>(i));
    }
    char pattern[MAX_PATH];
    if (!new_mail_path(self, "*.CNM", pattern, sizeof pattern)) return 0;
    // The short names are asked for because message_name falls back on them when a long name does
    // not fit.
    if (dir_scan_first(pattern, &search->scan, 0, DSF_SHORT_NAME) != 0) return 0;
    search->scanning = true;
    return continue_listing(self, refresh, folder, out, search, true);
}

// Needs the same refresh value as the first call: that call filled only the index of its own mode,
// and the other one is empty, so every file would seem new.
int16_t fpln_find_next_message(void* instance, int refresh, folder_record* folder, message_summary* out,
                               void* search) {
    auto* self = static_cast<new_mail_instance*>(instance);
    if (!self || !out || !search) return 0;
    return continue_listing(self, refresh, folder, out, static_cast<new_mail_search*>(search), false);
}

extern "C" int16_t _fpln_end_finding_messages(void*, void** search_in_out) {
    if (!search_in_out || !*search_in_out) return 0;
    auto* search = static_cast<new_mail_search*>(*search_in_out);
    if (search->scanning) dir_scan_close(&search->scan);
    delete search;
    *search_in_out = nullptr;
    return 1;
}

// Counts what a normal listing finds in the directory and leaves the folder's list alone;
// unchanged files are counted by the flags in their cache records. The result is 0 in every case,
// so the answer is in the folder's counters.
int fpln_recount(new_mail_instance* self, folder_record* folder) {
    if (!folder) return 0;
    folder->messages = 0;
    folder->unread = 0;
    message_summary summary;
    void* search = nullptr;
    for (int16_t found = fpln_find_first_message(self, 0, folder, &summary, &search); found > 0;
         found = fpln_find_next_message(self, 0, folder, &summary, search)) {
        ++folder->messages;
        if (!(summary.flags & MSG_READ)) ++folder->unread;
    }
    _fpln_end_finding_messages(self, &search);
    return 0;
}

int fpln_rescan(new_mail_instance* self, folder_record* folder) {
    if (!folder) return 0;
    if (!folder->summaries) folder->summaries = &folder->summary_list;
    // An element size of 0 marks a list that was never set up. One already in use is left alone,
    // as its entries are what the refresh search compares with.
    if (folder->summaries->element_size == 0)
        dlist_init(folder->summaries, sizeof(message_summary), LIST_COPY_BLOCK, 0);
    message_summary summary;
    void* search = nullptr;
    // The search took its set of known ids before the first append, so adding to the list during
    // the loop does not disturb it.
    for (int16_t found = fpln_find_first_message(self, 1, folder, &summary, &search); found > 0;
         found = fpln_find_next_message(self, 1, folder, &summary, search)) {
        summary.folder = folder;
        summary.flags2 |= MSG2_IN_NEW_MAIL_FOLDER;
        dlist_append(folder->summaries, &summary, 2304);
    }
    _fpln_end_finding_messages(self, &search);
    // Counted from the whole list, since the loop above saw only the new messages: 40 listed
    // before and 3 added make 43.
    folder->messages = 0;
    folder->unread = 0;
    for (list_node* node = folder->summaries->first; node; node = node->next) {
        auto* listed = static_cast<message_summary*>(dlist_element(folder->summaries, node));
        ++folder->messages;
        if (!(listed->flags & MSG_READ)) ++folder->unread;
    }
    return 1;
}
