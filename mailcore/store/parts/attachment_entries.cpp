/*
 * Builds the attachment list of one message and works on it through a context that caches the
 * parsed parts. open_message_parts scans the message, parses its parts and turns them into
 * entries, from which parts are then saved or the main text is chosen. Entries point into the
 * context's part list, so they must not be used once close_message_parts has freed it. The
 * context's handle has three states: above 0 an open file, 0 none, and -1 a request that the next
 * open_message_parts keep its file open.
 */
#include "mailcore/store/parts/attachment_entries.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/parts/part_files.h"

namespace {

constexpr alloc_id kEntryId = 2631;
constexpr alloc_id kPartListId = 2632;

const char* const kTextLabels[] = {"Plain text", "Formatted text", "HTML text", "RTF Text", "Text"};
const char* const kImageLabels[] = {"GIF image", "JPEG image", "Picture"};

// Base64 turns 4 characters into 3 bytes, so a body of 4000 bytes shows as 3000; line breaks are
// counted in, which makes this an estimate.
uint32_t estimated_size(const message_part& part) {
    switch (part.encoding) {
    case PART_BASE64:
    case PART_BINHEX:
    case PART_UUENCODE: return part.body_bytes * 3 / 4;
    case PART_QUOTED_PRINTABLE: return part.body_bytes * 9 / 10;
    default: return part.body_bytes;
    }
}

attachment_entry* entry_of(list_header* entries, list_node* node) {
    return static_cast<attachment_entry*>(dlist_element(entries, node));
}

bool is_text_entry(const attachment_entry* entry) { return entry->part && entry->type == PART_TEXT && entry->kind == ENTRY_KIND_PART; }

// Among the entries after the container that lie deeper, the TEXT entry
// with the lowest subtype (the first on ties).
attachment_entry* best_text_child(list_header* entries, list_node* container) {
    const attachment_entry* parent = entry_of(entries, container);
    attachment_entry* best = nullptr;
    for (list_node* node = container->next; node; node = node->next) {
        attachment_entry* entry = entry_of(entries, node);
        // Levels come from the part, since entry->level is 0 throughout a flat list. An entry at
        // the container's level or a lower one ends its contents.
        if (entry->part->level <= parent->part->level) break;
        // Subtypes run plain 0, enriched 1, HTML 2, RTF 3, so the lowest is the plainest: HTML
        // followed by plain text gives the plain text.
        if (is_text_entry(entry) && (!best || entry->subtype < best->subtype)) best = entry;
    }
    return best;
}

bool is_alternative(const attachment_entry* entry) {
    return entry->kind == ENTRY_KIND_CONTAINER && entry->type == PART_MULTIPART && entry->subtype == PART_ALTERNATIVE;
}

}  // namespace

// Subtypes without a label of their own take the last one of their array: text subtype 2 gives
// "HTML text", 4 and above "Text". The label of an application part points into the part itself
// and lives only as long as it does.
const char* part_type_label(const message_part& part) {
    if (part.type == PART_MULTIPART) {
        if (part.subtype == PART_DIGEST) return "E-Mail digest";
        if (part.subtype == PART_ALTERNATIVE) return "Alternative message formats";
        return "Multi-part section";
    }
    switch (part.type) {
    case PART_TEXT: return kTextLabels[part.subtype >= 0 && part.subtype < 4 ? part.subtype : 4];
    case PART_IMAGE: return kImageLabels[part.subtype >= 0 && part.subtype < 2 ? part.subtype : 2];
    case PART_MESSAGE: return "E-Mail message";
    case PART_APPLICATION: return part.type_param;
    default: return "";
    }
}

int build_attachment_list(list_header* parts, list_header* entries, int flat) {
    if (!parts || !entries) return 0;
    // A list already set up for entries is not emptied; new entries go after those it holds.
    if (entries->element_size != sizeof(attachment_entry)) dlist_init(entries, sizeof(attachment_entry), LIST_COPY_BLOCK, 0);
    for (list_node* node = parts->first; node; node = node->next) {
        message_part* part = part_of(parts, node);
        // Only multiparts are containers here; an embedded message gets ENTRY_KIND_PART and stays
        // in a flat list, yet is marked expandable below.
        bool container = part->type == PART_MULTIPART;
        if (container && flat) continue;
        attachment_entry entry{};
        entry.flags = container ? (ENTRY_PART | ENTRY_CONTAINER) : ENTRY_PART;
        entry.kind = container ? ENTRY_KIND_CONTAINER : ENTRY_KIND_PART;
        lstrcpynA(entry.display_name, part->file_name[0] ? part->file_name : "-", sizeof entry.display_name);
        lstrcpynA(entry.type_label, part_type_label(*part), sizeof entry.type_label);
        lstrcpynA(entry.description, part->description, sizeof entry.description);
        entry.estimated_size = estimated_size(*part);
        entry.type = part->type;
        entry.subtype = part->subtype;
        entry.level = flat ? 0 : static_cast<uint16_t>(part->level);
        entry.part = part;
        entry.part_node = node;
        list_node* added = dlist_append(entries, &entry, kEntryId);
        if (added && (container || part->type == PART_MESSAGE)) added->flags = kExpandedNodeFlags;
    }
    return 1;
}

int open_message_parts(const char* message_path, message_parts* context, list_header* entries) {
    if (!message_path || !context || !entries) return 0;
    // Paths are compared without regard to case. A message without MIME parts is remembered by its
    // path too, so it is not scanned again.
    if (context->message_path[0] && lstrcmpiA(context->message_path, message_path) == 0) return 1;
    // Read before close_message_parts zeroes the context, and with it the request or the open
    // handle.
    bool keep = context->handle == -1 || context->handle > 0;
    close_message_parts(context, entries);
    dlist_init(entries, sizeof(attachment_entry), LIST_COPY_BLOCK, 0);
    msgfile_handle handle = msgfile_open(message_path, 0);
    if (handle <= 0) return 0;
    lstrcpynA(context->message_path, message_path, sizeof context->message_path);
    message_summary summary{};
    msgfile_seek(handle, 0);
    scan_message_summary(handle, &summary);
    // Without MIME the entry list stays empty and parts stays null, yet the call succeeds.
    if (summary.flags & MSG_MIME) {
        auto* parts = static_cast<list_header*>(tracked_malloc(sizeof(list_header), kPartListId));
        if (parts) {
            msgfile_seek(handle, 0);
            parse_message_parts(handle, parts);
            context->parts = parts;
            context->flags |= MESSAGE_PARTS_OWNED;
            build_attachment_list(parts, entries, 0);
        }
    }
    if (keep) {
        context->handle = handle;
    } else {
        msgfile_close(handle);
    }
    return 1;
}

int close_message_parts(message_parts* context, list_header* entries) {
    // An element size of 0 marks a zeroed list that was never set up.
    if (entries && entries->element_size) dlist_clear(entries);
    if (!context) return 1;
    if (context->handle > 0) msgfile_close(context->handle);
    if ((context->flags & MESSAGE_PARTS_OWNED) && context->parts) {
        dlist_clear(context->parts);
        tracked_free(context->parts);
    }
    *context = message_parts{};
    return 1;
}

int keep_message_open(message_parts* context) {
    if (!context) return 0;
    if (context->handle > 0) return 1;
    if (!context->message_path[0]) {
        // Asked before the message is opened: open_message_parts keeps it.
        context->handle = -1;
        return 1;
    }
    context->handle = msgfile_open(context->message_path, 0);
    if (context->handle > 0) return 1;
    // A failed open must not leave a negative value here, as -1 would read as a request to keep
    // the file open.
    context->handle = 0;
    return 0;
}

// Drops the handle or the request but keeps the parts and entries; save_attachment_entry then
// opens the file for each call.
int release_message_file(message_parts* context) {
    if (!context) return 0;
    if (context->handle > 0) msgfile_close(context->handle);
    context->handle = 0;
    return 1;
}

int save_attachment_entry(message_parts* context, const attachment_entry* entry, const char* output_path, int flags) {
    if (!context || !entry || !entry->part_node || !output_path) return 0;
    msgfile_handle handle = context->handle > 0 ? context->handle : msgfile_open(context->message_path, 0);
    if (handle <= 0) return 0;
    int result = extract_part_to_file(handle, entry->part_node, output_path, flags);
    // Only a handle opened just for this call is closed; the context's own stays open.
    if (handle != context->handle) msgfile_close(handle);
    return result;
}

attachment_entry* find_main_text_part(const char* message_path, message_parts* context, list_header* entries) {
    if (!context || !entries) return nullptr;
    if (!context->parts && !open_message_parts(message_path, context, entries)) return nullptr;
    list_node* first = entries->first;
    if (!first) return nullptr;
    attachment_entry* head = entry_of(entries, first);
    if (head->kind != ENTRY_KIND_CONTAINER || !head->part) {
        return head->part && head->type == PART_TEXT && head->subtype == PART_PLAIN ? head : nullptr;
    }
    if (is_alternative(head)) return best_text_child(entries, first);
    if (head->type == PART_MULTIPART && head->subtype == PART_DIGEST) return nullptr;
    // Order in the message decides: the walk covers all depths and stops at the first plain text
    // or the first alternative, whichever comes first. A mixed message with only an HTML part
    // gives null, while an alternative inside it yields its HTML if it has nothing plainer.
    for (list_node* node = first; node; node = node->next) {
        attachment_entry* entry = entry_of(entries, node);
        if (is_alternative(entry)) return best_text_child(entries, node);
        if (is_text_entry(entry) && entry->subtype == PART_PLAIN) return entry;
    }
    return nullptr;
}

int attachment_content_type(const attachment_entry* entry, char* out, int size) {
    // The text needs room for at least its ending NUL; a longer one is cut to size - 1 characters.
    if (!out || size < 1) return 0;
    if (!entry || !entry->part) {
        lstrcpynA(out, "APPLICATION/OCTET-STREAM", size);
        return 1;
    }
    const message_part& part = *entry->part;
    snprintf(out, static_cast<size_t>(size), "%s/%s", part.type_name[0] ? part.type_name : "UNKNOWN",
             part.subtype_name[0] ? part.subtype_name : "UNKNOWN");
    return 1;
}
