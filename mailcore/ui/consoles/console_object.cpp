/*
 * Implements the MCONSOLE object type: a record that collects text lines and status fields and may
 * hold a list of sub-consoles, which are records of the same kind. register_console_type hands
 * these functions to the object interface, which passes the record back as data. Writers change
 * the record and then post a note, so the window catches up later. A sub-console has no window; it
 * gathers lines until Update moves them into its parent. A console's lock guards its lines and its
 * sub-console list.
 */
#include "mailcore/ui/consoles/console_object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/ui/consoles/console_display.h"
#include "mailcore/ui/consoles/console_ids.h"

namespace {

// Set by register_console_type; handles of consoles and sub-consoles alike are made with it.
int32_t g_definition_index = -1;

// The values index ATTRIBUTES, so both must keep the same order and length.
enum attribute_index {
    ATTR_CONSOLE_STATE,
    ATTR_TITLE,
    ATTR_STATUS,
    ATTR_NEXT_POLL,
    ATTR_CONSOLE_TYPE,
    ATTR_CONSOLE_FLAGS,
    ATTR_LINE,
    ATTR_MAXLINES,
    ATTR_USERNAME,
    ATTR_START_TIME,
    ATTR_IP_ADDRESS,
    ATTR_CURRENT_STATUS,
    ATTR_DLG_NAME,
    ATTR_OWNER,
    ATTR_CONTROL,
};

// Type 4 marks a 32-bit number, which console_set_attribute checks and reads before its switch.
struct attribute_entry {
    const char* name;
    uint32_t type;
};

const attribute_entry ATTRIBUTES[] = {
    {"ConsoleState", 1}, {"Title", 1},      {"Status", 1},    {"NextPoll", 1},  {"ConsoleType", 4},
    {"ConsoleFlags", 4}, {"Line", 1},       {"Maxlines", 4},  {"Username", 1},  {"StartTime", 1},
    {"IPAddress", 1},    {"CurrentStatus", 1}, {"DlgName", 1}, {"Owner", 1},     {"Control", 0},
};

bool starts_with_no_case(const char* text, const char* prefix) {
    size_t length = std::strlen(prefix);
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text, static_cast<int>(length), prefix,
                          static_cast<int>(length)) == CSTR_EQUAL;
}

// The attribute's index; "Line." and "Control." count as prefixes.
int find_attribute(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < static_cast<int>(sizeof ATTRIBUTES / sizeof ATTRIBUTES[0]); ++i) {
        if (lstrcmpiA(name, ATTRIBUTES[i].name) == 0) return i;
    }
    if (starts_with_no_case(name, "Line.")) return ATTR_LINE;
    // This prefix has no dot, so "Controls" matches as well; the setter looks for the dot itself.
    if (starts_with_no_case(name, "Control")) return ATTR_CONTROL;
    return -1;
}

// Holds the lock to the end of the block, early returns included. The record must outlive the
// scope: console_dispose locks the parent while it frees the sub-console, not the other way round.
struct lock_scope {
    explicit lock_scope(console_record* c) : console(c) { EnterCriticalSection(&console->lock); }
    ~lock_scope() { LeaveCriticalSection(&console->lock); }
    console_record* console;
};

// The remaining fields start as zero, so a new record has no parent, no window and no sub-console
// list. Only console_new sets up that list, which keeps the nesting to one level.
console_record* new_record() {
    auto* console = static_cast<console_record*>(tracked_calloc(sizeof(console_record), ALLOC_CONSOLE_RECORD));
    if (!console) return nullptr;
    InitializeCriticalSection(&console->lock);
    dlist_init(&console->lines, sizeof(char*), LIST_KEEP_POINTER, 0);
    console->maxlines = CONSOLE_DEFAULT_MAXLINES;
    return console;
}

// Clearing the sub-console list releases its nodes, not the records they point to, so
// console_dispose has to let those go first. No thread may still hold or wait for the lock when it
// is deleted.
void free_record(console_record* console) {
    release_console_lines(console);
    if (console->has_subconsole_list) dlist_clear(&console->subconsoles);
    DeleteCriticalSection(&console->lock);
    tracked_free(console);
}

// A text attribute: copied, cut to width - 1 characters.
void copy_text(char* field, size_t width, const void* value, int32_t size) {
    // A size of 0 or less means the text runs to its NUL; otherwise size or the NUL ends it,
    // whichever comes first. An 80-byte field takes at most 79 characters.
    const char* text = static_cast<const char*>(value);
    size_t length = 0;
    while (length + 1 < width && (size <= 0 || static_cast<int32_t>(length) < size) && text[length]) ++length;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Text too long for the buffer is cut and still reported as OIF_OK; only a buffer without room for
// the NUL is refused.
int32_t get_text(const char* field, void* out, int32_t size) {
    if (size <= 0) return OIF_BUFFER_TOO_SMALL;
    std::snprintf(static_cast<char*>(out), static_cast<size_t>(size), "%s", field);
    return OIF_OK;
}

int32_t get_number(int32_t value, void* out, int32_t size) {
    if (size < 4) return OIF_BUFFER_TOO_SMALL;
    std::memcpy(out, &value, 4);
    return OIF_OK;
}

// A sub-console's row is drawn in its parent's window, so the note goes there and names the row by
// its ordinal.
void repaint_row(console_record* console) {
    if (console->parent) post_console_note(console->parent, NOTE_ROW, console->node_ordinal);
}

int32_t OIF_CALL console_new(const char* type_name, void*, oif_handle* handle_out, uint32_t) {
    if (!type_name || lstrcmpiA(type_name, "MCONSOLE") != 0) return OIF_NOT_IMPLEMENTED;
    console_record* console = new_record();
    if (!console) return OIF_NO_MEMORY;
    dlist_init(&console->subconsoles, sizeof(console_record*), LIST_KEEP_POINTER, 0);
    console->has_subconsole_list = true;
    // The number the next sub-console will get: the first has 1, the second 2. Numbers are not
    // handed out again after a delete, so scan can use them to mark its place.
    console->sequence = 1;
    int32_t result = oif_make_handle(g_definition_index, console, handle_out);
    if (result != OIF_OK) free_record(console);
    return result;
}

// Frees the record behind a handle in one of two ways. With a parent, the sub-console is first
// unlinked under the parent's lock, so the list keeps no pointer to freed memory. Without one, the
// record's own sub-consoles are let go before it.
int32_t OIF_CALL console_dispose(oif_handle, void* data) {
    auto* console = static_cast<console_record*>(data);
    if (!console) return OIF_OK;
    if (console->parent) {
        // A sub-console disposed on its own: its parent forgets it.
        lock_scope hold(console->parent);
        for (list_node* node = console->parent->subconsoles.first; node; node = node->next) {
            if (node->data == console) {
                dlist_remove(&console->parent->subconsoles, node);
                break;
            }
        }
        free_record(console);
        return OIF_OK;
    }
    // A console's sub-consoles go with it.
    while (console->has_subconsole_list && console->subconsoles.first) {
        auto* sub = static_cast<console_record*>(console->subconsoles.first->data);
        dlist_remove(&console->subconsoles, console->subconsoles.first);
        // With the parent cleared, disposing the handle takes the path for a record without a
        // parent and does not search a list the node has already left.
        sub->parent = nullptr;
        oif_dispose_handle(sub->handle);
    }
    free_record(console);
    return OIF_OK;
}

int32_t OIF_CALL console_get_attribute(oif_handle, void* data, const char* name, void* out, int32_t size) {
    auto* console = static_cast<console_record*>(data);
    switch (find_attribute(name)) {
    // These have nothing to read: the call succeeds and leaves out untouched.
    case ATTR_CONSOLE_STATE:
    case ATTR_LINE:
    case ATTR_CONTROL: return OIF_OK;
    case ATTR_TITLE: return get_text(console->title, out, size);
    case ATTR_STATUS: return get_text(console->status, out, size);
    case ATTR_NEXT_POLL: return get_text(console->next_poll, out, size);
    case ATTR_CONSOLE_TYPE: return get_number(static_cast<int32_t>(console->type), out, size);
    case ATTR_CONSOLE_FLAGS: return get_number(static_cast<int32_t>(console->flags), out, size);
    case ATTR_MAXLINES: return get_number(console->maxlines, out, size);
    case ATTR_USERNAME: return get_text(console->username, out, size);
    case ATTR_START_TIME: return get_text(console->start_time, out, size);
    case ATTR_IP_ADDRESS: return get_text(console->ip_address, out, size);
    case ATTR_CURRENT_STATUS: return get_text(console->current_status, out, size);
    case ATTR_DLG_NAME: return get_text(console->dlg_name, out, size);
    case ATTR_OWNER: return get_text(console->owner, out, size);
    default: return OIF_NO_ATTRIBUTE;
    }
}

int32_t OIF_CALL console_get_attribute_info(oif_handle, void*, const char* name, oif_attribute_info* out) {
    int index = find_attribute(name);
    if (index < 0) return OIF_NO_ATTRIBUTE;
    std::memset(out, 0, sizeof *out);
    // Reports the table's spelling, not the caller's: "line.5" gives "Line".
    std::snprintf(out->name, sizeof out->name, "%.29s", ATTRIBUTES[index].name);
    out->type = ATTRIBUTES[index].type;
    out->reserved = index == ATTR_CONSOLE_STATE ? 256 : 0;
    return OIF_OK;
}

int32_t OIF_CALL console_set_attribute(oif_handle, void* data, const char* name, const void* value, int32_t size) {
    auto* console = static_cast<console_record*>(data);
    int index = find_attribute(name);
    if (index < 0) return OIF_NO_ATTRIBUTE;
    // Setting ConsoleState or Line does nothing, so a null value is accepted for those two.
    if (!value && index != ATTR_CONSOLE_STATE && index != ATTR_LINE) return OIF_BAD_ARGUMENT;
    int32_t number = 0;
    // Numbers are checked and copied once here, so the cases below need not look at size. memcpy
    // also works when value is not aligned.
    if (ATTRIBUTES[index].type == 4) {
        if (size < 4) return OIF_BAD_ARGUMENT;
        std::memcpy(&number, value, 4);
    }
    switch (index) {
    case ATTR_CONSOLE_STATE:
    case ATTR_LINE: return OIF_OK;
    case ATTR_TITLE: copy_text(console->title, sizeof console->title, value, size); return OIF_OK;
    case ATTR_STATUS:
        copy_text(console->status, sizeof console->status, value, size);
        // The note carries no text, so the field must be written before it is posted.
        post_console_note(console, NOTE_STATUS, 0);
        return OIF_OK;
    case ATTR_NEXT_POLL: copy_text(console->next_poll, sizeof console->next_poll, value, size); return OIF_OK;
    case ATTR_CONSOLE_TYPE:
        // The type picks the dialog, so it cannot change while a window exists, and that includes
        // a hidden child left by a failed CreateDisplay.
        if (console->dialog || console->mdi_child) return OIF_FAILED;
        console->type = static_cast<uint32_t>(number);
        return OIF_OK;
    case ATTR_CONSOLE_FLAGS:
        if (console->dialog || console->mdi_child) return OIF_FAILED;
        console->flags = static_cast<uint32_t>(number);
        return OIF_OK;
    case ATTR_MAXLINES:
        // A lower limit drops nothing yet; add_console_line trims the list when the next line is
        // added.
        if (number < 10 || number > 5000) return OIF_BAD_ARGUMENT;
        console->maxlines = number;
        return OIF_OK;
    case ATTR_USERNAME:
        copy_text(console->username, sizeof console->username, value, size);
        repaint_row(console);
        return OIF_OK;
    case ATTR_START_TIME:
        copy_text(console->start_time, sizeof console->start_time, value, size);
        repaint_row(console);
        return OIF_OK;
    case ATTR_IP_ADDRESS:
        copy_text(console->ip_address, sizeof console->ip_address, value, size);
        repaint_row(console);
        return OIF_OK;
    case ATTR_CURRENT_STATUS:
        copy_text(console->current_status, sizeof console->current_status, value, size);
        repaint_row(console);
        return OIF_OK;
    case ATTR_DLG_NAME: copy_text(console->dlg_name, sizeof console->dlg_name, value, size); return OIF_OK;
    case ATTR_OWNER: copy_text(console->owner, sizeof console->owner, value, size); return OIF_OK;
    case ATTR_CONTROL: {
        // The control number must be all that follows the dot: "Control.1001" is accepted,
        // "Control." and "Control.12x" are not.
        const char* dot = std::strchr(name, '.');
        if (!dot) return OIF_BAD_ARGUMENT;
        char* end = nullptr;
        long control = std::strtol(dot + 1, &end, 10);
        if (end == dot + 1 || *end) return OIF_BAD_ARGUMENT;
        // The text is not kept in the record, so without a window it is dropped and the call still
        // succeeds.
        if (!console->dialog) return OIF_OK;
        if (!GetDlgItem(console->dialog, static_cast<int>(control))) return OIF_BAD_ARGUMENT;
        // The note is handled later, when the caller's buffer may be gone, so the text travels in
        // a block of its own. Once posted it belongs to the display; if posting fails it is freed
        // here.
        auto* text = static_cast<console_control_text*>(std::calloc(1, sizeof(console_control_text)));
        if (!text) return OIF_NO_MEMORY;
        text->control = static_cast<int>(control);
        copy_text(text->text, sizeof text->text, value, size);
        if (!post_console_note(console, NOTE_CONTROL_TEXT, reinterpret_cast<LPARAM>(text))) std::free(text);
        return OIF_OK;
    }
    default: return OIF_NO_ATTRIBUTE;
    }
}

// Splits at LF (CR removed) and adds each piece. -2 when a line could not
// be had; the lines before it stay.
int32_t print_lines(console_record* console, const char* text, int32_t size) {
    int dropped = 0;
    bool failed = false;
    {
        // Held over the whole text, so lines from two writers do not mix within one call.
        lock_scope hold(console);
        const char* end = text + size;
        const char* start = text;
        // "a\r\n\nb" gives the lines "a", "" and "b". A line feed at the very end adds no empty
        // line, and a NUL before size ends the text.
        while (start < end && *start) {
            const char* stop = start;
            while (stop < end && *stop && *stop != '\n') ++stop;
            size_t length = static_cast<size_t>(stop - start);
            if (length && start[length - 1] == '\r') --length;
            char line[1100];
            if (length >= sizeof line) length = sizeof line - 1;
            std::memcpy(line, start, length);
            line[length] = '\0';
            int result = add_console_line(console, line, true);
            if (result < 0) {
                failed = true;
                break;
            }
            dropped += result;
            start = stop < end && *stop == '\n' ? stop + 1 : stop;
        }
    }
    // Posted after a failure too, since earlier lines may have gone in. A sub-console posts
    // nothing, as its lines are shown only after Update.
    if (!console->parent) post_console_note(console, NOTE_LINES, 1);
    (void)dropped;
    return failed ? OIF_NO_MEMORY : OIF_OK;
}

// Extends the last line by building a longer copy and swapping it in, so the old line survives
// when memory runs out. The text is joined as it is, neither split at line feeds nor stamped; with
// no line to extend, it goes through print_lines like any other text.
int32_t append_text(console_record* console, const char* text, int32_t size) {
    EnterCriticalSection(&console->lock);
    bool empty = console->lines.last == nullptr;
    LeaveCriticalSection(&console->lock);
    if (empty) return print_lines(console, text, size);
    {
        lock_scope hold(console);
        // The lock was released after the first look, so an Update on another thread may have
        // emptied the list since.
        if (console->lines.last) {
            auto* last = static_cast<char*>(console->lines.last->data);
            size_t kept = std::strlen(last);
            size_t added = strnlen(text, static_cast<size_t>(size));
            // A line stops growing at 2047 characters: with 2000 kept and 100 new, 47 are added
            // and the rest is dropped without an error.
            if (kept + added > 2047) added = kept >= 2047 ? 0 : 2047 - kept;
            auto* longer = static_cast<char*>(tracked_malloc(static_cast<int>(kept + added + 1), ALLOC_CONSOLE_LINE));
            if (!longer) return OIF_NO_MEMORY;
            std::memcpy(longer, last, kept);
            std::memcpy(longer + kept, text, added);
            longer[kept + added] = '\0';
            tracked_free(last);
            console->lines.last->data = longer;
        }
    }
    if (!console->parent) post_console_note(console, NOTE_LAST_LINE, 0);
    return OIF_OK;
}

// Judges by the first character alone. The caller must hold the lock, since the line could
// otherwise be freed while it is read.
bool last_is_separator(const console_record* console) {
    return console->lines.last && static_cast<const char*>(console->lines.last->data)[0] == CONSOLE_SEPARATOR;
}

void add_separator(console_record* console) {
    char separator[] = {CONSOLE_SEPARATOR, '\0'};
    add_console_line(console, separator, true);
}

// A sub-console's lines go to the end of its parent's, as one block.
int32_t update_from_subconsole(console_record* sub) {
    console_record* parent = sub->parent;
    if (!parent) return OIF_OK;
    {
        // Parent first, then sub-console: code that needs both locks must keep this order, or two
        // threads can block each other.
        lock_scope hold(parent);
        lock_scope own(sub);
        bool frame = (parent->flags & CONSOLE_FRAME_BLOCKS) != 0;
        // Neighbouring blocks share a separator. With "a" in the parent, a block of "b" and "c"
        // gives "a", separator, "b", "c", separator; a following block "d" then adds only "d" and
        // one separator.
        if (frame && parent->lines.count && !last_is_separator(parent)) add_separator(parent);
        while (sub->lines.first) {
            char* text = static_cast<char*>(sub->lines.first->data);
            // The text itself moves to the parent, so only its node is removed here. Passing copy
            // as false also skips stamping, because a stamp, if wanted, was added when the line
            // was printed.
            dlist_remove_unnumbered(&sub->lines, sub->lines.first);
            if (add_console_line(parent, text, false) < 0) tracked_free(text);
        }
        dlist_renumber(&sub->lines);
        if (frame && parent->lines.count && !last_is_separator(parent)) add_separator(parent);
    }
    post_console_note(parent, NOTE_BLOCK, 0);
    return OIF_OK;
}

// Method names are matched without regard to case, and an unknown name returns OIF_OK.
// CreateDisplay and DestroyDisplay belong on the GUI thread; the other methods leave the window to
// posted notes.
int32_t OIF_CALL console_do_method(oif_handle, void* data, const char* method, void* method_data, int32_t size,
                                   void*, int32_t) {
    auto* console = static_cast<console_record*>(data);
    if (!method) return OIF_BAD_ARGUMENT;
    if (lstrcmpiA(method, "Print") == 0) {
        // Longer text is refused whole, not cut. The limit also keeps each piece within the
        // 1100-byte line buffer of print_lines.
        if (size > 1024) return -27;
        if (!method_data || size <= 0) return OIF_OK;
        return print_lines(console, static_cast<const char*>(method_data), size);
    }
    if (lstrcmpiA(method, "Append") == 0) {
        if (size > 512) return -27;
        if (!method_data || size <= 0) return OIF_OK;
        return append_text(console, static_cast<const char*>(method_data), size);
    }
    if (lstrcmpiA(method, "CreateDisplay") == 0) {
        if (console->parent) return OIF_BAD_ARGUMENT;
        // A hidden child left by a failed attempt counts as well, so DestroyDisplay has to come
        // before a second try.
        if (console->mdi_child) return -15;
        return create_console_display(console);
    }
    if (lstrcmpiA(method, "DestroyDisplay") == 0) {
        if (console->parent) return OIF_BAD_ARGUMENT;
        destroy_console_display(console);
        return OIF_OK;
    }
    if (lstrcmpiA(method, "Update") == 0) {
        return console->parent ? update_from_subconsole(console) : OIF_OK;
    }
    if (lstrcmpiA(method, "SetPause") == 0) {
        if (!method_data || size < 4) return OIF_BAD_ARGUMENT;
        uint32_t value;
        std::memcpy(&value, method_data, 4);
        // Bit 0 is the pause state and bit 1 holds back the command to the owner: 1 sets the box
        // and sends the command, 3 only sets the box, 0 clears it and sends the command.
        post_console_note(console, NOTE_PAUSE, value & 1);
        if (!(value & 2)) send_module_command(console->owner, 1024, static_cast<int32_t>(value & 1), nullptr);
        return OIF_OK;
    }
    if (lstrcmpiA(method, "TimeStamp") == 0) {
        if (!method_data || size < 4) return OIF_BAD_ARGUMENT;
        int32_t value;
        std::memcpy(&value, method_data, 4);
        // A console and its sub-consoles share one stamping setting, kept on the parent, where
        // add_console_line looks for it. Only the value 1 turns it on; other values turn it off.
        console_record* owner = console->parent ? console->parent : console;
        owner->flags &= ~static_cast<uint32_t>(CONSOLE_TIME_STAMPS);
        if (value == 1) owner->flags |= CONSOLE_TIME_STAMPS;
        return OIF_OK;
    }
    return OIF_OK;
}

int32_t OIF_CALL console_add(oif_handle, void* data, void*, const char*, oif_handle* item_out, uint32_t) {
    auto* console = static_cast<console_record*>(data);
    if (!console->has_subconsole_list) return OIF_BAD_ARGUMENT;
    console_record* sub = new_record();
    if (!sub) return OIF_NO_MEMORY;
    {
        lock_scope hold(console);
        int32_t result = oif_make_handle(g_definition_index, sub, item_out);
        // Without a handle the record is freed directly; once a handle exists, as further down,
        // the record goes by disposing that handle.
        if (result != OIF_OK) {
            free_record(sub);
            return result;
        }
        sub->handle = *item_out;
        sub->parent = console;
        sub->sequence = console->sequence++;
        list_node* node = dlist_append(&console->subconsoles, sub, ALLOC_CONSOLE_SUBCONSOLE_NODE);
        if (!node) {
            // Cleared first, or console_dispose would search the parent for a sub-console that
            // never got into its list.
            sub->parent = nullptr;
            oif_dispose_handle(*item_out);
            *item_out = 0;
            return OIF_NO_MEMORY;
        }
        sub->node_ordinal = node->ordinal;
    }
    post_console_note(console, NOTE_SUBCONSOLES, 0);
    return OIF_OK;
}

int32_t OIF_CALL console_delete(void* container_data, oif_handle, void* item_data) {
    auto* console = static_cast<console_record*>(container_data);
    auto* sub = static_cast<console_record*>(item_data);
    if (!console || !sub) return OIF_NOT_IMPLEMENTED;
    {
        lock_scope hold(console);
        for (list_node* node = console->subconsoles.first; node; node = node->next) {
            if (node->data == sub) {
                dlist_remove(&console->subconsoles, node);
                break;
            }
        }
        // Rows moved up: each remaining sub-console learns its new row.
        for (list_node* node = console->subconsoles.first; node; node = node->next) {
            static_cast<console_record*>(node->data)->node_ordinal = node->ordinal;
        }
        // The dispose that follows then frees the record without coming back to this console's
        // list.
        sub->parent = nullptr;
    }
    // oif_delete disposes the handle next; the record goes with it.
    post_console_note(console, NOTE_SUBCONSOLES, 0);
    return OIF_OK;
}

// The context holds the sequence number of the last item returned, not a pointer, so nodes may be
// freed between calls. If that very item is gone, the search runs to the end of the list and the
// scan stops with OIF_NOT_FOUND.
int32_t scan(console_record* console, oif_handle* item_out, oif_context* context, bool first) {
    if (!console->has_subconsole_list) return OIF_INVALID_HANDLE;
    lock_scope hold(console);
    list_node* node = console->subconsoles.first;
    if (!first) {
        while (node && static_cast<console_record*>(node->data)->sequence != static_cast<uint32_t>(*context)) {
            node = node->next;
        }
        if (node) node = node->next;
    }
    if (!node) return OIF_NOT_FOUND;
    auto* sub = static_cast<console_record*>(node->data);
    // Done under the lock, so console_delete cannot unlink the item between finding it and marking
    // its handle as used.
    oif_use_handle(sub->handle);
    *item_out = sub->handle;
    *context = static_cast<oif_context>(sub->sequence);
    return OIF_OK;
}

int32_t OIF_CALL console_scan_first(oif_handle, void* data, oif_handle* item_out, oif_context* context) {
    return scan(static_cast<console_record*>(data), item_out, context, true);
}

int32_t OIF_CALL console_scan_next(oif_handle, void* data, oif_handle* item_out, oif_context* context) {
    return scan(static_cast<console_record*>(data), item_out, context, false);
}

// A scan keeps no state besides the context, so there is nothing to release.
int32_t OIF_CALL console_end_scan(oif_handle, void*, oif_context*) { return OIF_OK; }

// The item's own handle serves as the change handle, so edits reach the record as soon as they are
// set.
int32_t OIF_CALL console_change(void*, oif_handle item, void*, oif_handle* change_out) {
    *change_out = item;
    return OIF_OK;
}

// Also used for cancel: the edits are already in the record, so commit has nothing left to do and
// cancel does not undo them.
int32_t OIF_CALL console_commit(void*, oif_handle, void*, oif_handle, void*) { return OIF_OK; }

}  // namespace

// Must run before the first console is made, because console_new and console_add use the index
// stored here. An index of 0 or less counts as failure.
int register_console_type() {
    oif_definition definition = definition_record("MCONSOLE", "MCONSOLE,CONSOLE");
    definition.new_object = console_new;
    definition.dispose = console_dispose;
    definition.get_attribute = console_get_attribute;
    definition.get_attribute_info = console_get_attribute_info;
    definition.set_attribute = console_set_attribute;
    definition.do_method = console_do_method;
    definition.scan_first = console_scan_first;
    definition.scan_next = console_scan_next;
    definition.end_scan = console_end_scan;
    definition.add = console_add;
    definition.delete_item = console_delete;
    definition.change = console_change;
    definition.commit_changes = console_commit;
    definition.cancel_changes = console_commit;
    g_definition_index = oif_register(&definition);
    return g_definition_index > 0 ? 1 : 0;
}
