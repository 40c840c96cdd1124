/*
 * Keeps the state of a message being composed, from allocation through filling in texts and lists
 * to release. The compose calls first pass their handle through valid_builder, which turns away
 * null or a wrong marker. Both calls that change a builder drop the message file already written
 * before they touch anything else, so a file at written_path does not lag behind the fields. The
 * builder owns its texts, its header lines and that file.
 */
#include "mailcore/engine/compose/message_builder.h"

#include <cstring>

#include "mailcore/engine/compose/builder_record.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/memory/tracked_alloc.h"

namespace {

// The old text is freed before the new one is copied, so text must not point into the field's
// current value.
void replace_text(char** field, const char* text) {
    // An allocation failure leaves the field unset rather than stale.
    tracked_free(*field);
    *field = text ? tracked_strdup(text, ALLOC_BUILDER_TEXT) : nullptr;
}

// The list stores only pointers to texts duplicated by compose_set_field, so they are freed while
// the nodes can still be walked.
void clear_header_lines(message_builder* b) {
    for (list_node* node = b->header_lines.first; node; node = node->next) tracked_free(node->data);
    dlist_clear(&b->header_lines);
}

// Null counts as empty and longer text is cut to size - 1 bytes; size must be at least 1, because
// the subtraction is unsigned.
void copy_limited(char* out, size_t size, const char* text) {
    if (!text) text = "";
    size_t length = strnlen(text, size - 1);
    memcpy(out, text, length);
    out[length] = '\0';
}

// Each character is read only after the one before it matched, so a short subject stops at its
// NUL. "RE:  Hello" gives a length of 5, while "Report" fails at its third character.
bool is_reply_prefix(const char* at, size_t* length) {
    if ((at[0] != 'R' && at[0] != 'r') || (at[1] != 'E' && at[1] != 'e')) return false;
    if (at[2] != ':' && at[2] != ' ' && at[2] != '\t') return false;
    size_t n = 3;
    while (at[n] == ' ' || at[n] == '\t') ++n;
    *length = n;
    return true;
}

}  // namespace

message_builder* valid_builder(message_builder* builder) {
    return builder && builder->marker == kBuilderMarker ? builder : nullptr;
}

// An empty written_path means there is no file to delete; clearing it keeps a later call from
// deleting the same name again.
void forget_written_file(message_builder* builder) {
    if (!builder->written_path[0]) return;
    DeleteFileA(builder->written_path);
    builder->written_path[0] = '\0';
}

const char* builder_host_name() { return current_core_run_settings().myname; }

char* make_reply_subject(char* out, size_t size, const char* subject) {
    if (!out || size == 0) return out;
    const char* rest = subject ? subject : "";
    while (*rest == ' ' || *rest == '\t') ++rest;
    size_t length = 0;
    while (is_reply_prefix(rest, &length)) rest += length;
    if (*rest)
        snprintf(out, size, "Re: %.128s", rest);
    else
        snprintf(out, size, "Re: [No subject]");
    return out;
}

message_builder* compose_new(int32_t kind, int32_t flags) {
    auto* b = static_cast<message_builder*>(tracked_calloc(sizeof(message_builder), ALLOC_BUILDER));
    if (!b) return nullptr;
    b->marker = kBuilderMarker;
    // compose_write_file uses kind as an index into its table of four multipart types, so a value
    // outside 0 to 3 must not be stored.
    b->kind = kind >= COMPOSE_PLAIN && kind <= COMPOSE_DIGEST ? static_cast<uint32_t>(kind) : 0u;
    b->flags = flags;
    // Attachments are copied into their nodes, which lets compose_add_attachment pass a local
    // entry; header lines keep the pointer they are given.
    dlist_init(&b->attachments, sizeof(compose_attachment), LIST_COPY_INLINE, 0);
    dlist_init(&b->header_lines, 0, LIST_KEEP_POINTER, 0);
    return b;
}

int32_t compose_set_field(message_builder* builder, int32_t field, const char* text) {
    message_builder* b = valid_builder(builder);
    if (!b) return 0;
    forget_written_file(b);
    switch (field) {
    case COMPOSE_TO:
        replace_text(&b->to, text);
        break;
    case COMPOSE_SUBJECT:
        replace_text(&b->subject, text);
        break;
    case COMPOSE_CC:
        replace_text(&b->cc, text);
        break;
    case COMPOSE_FROM:
        replace_text(&b->from, text);
        break;
    case COMPOSE_BODY_FILE:
        // A path that does not fit is left unset rather than cut short.
        copy_limited(b->body_path, sizeof b->body_path, text && strlen(text) < sizeof b->body_path ? text : "");
        break;
    case COMPOSE_HEADER_LINE:
        if (!text) {
            clear_header_lines(b);
        } else if (char* copy = tracked_strdup(text, ALLOC_BUILDER_TEXT)) {
            // Without a node nothing would own the copy, so it is freed at once.
            if (!dlist_append(&b->header_lines, copy, ALLOC_BUILDER_HEADER)) tracked_free(copy);
        }
        break;
    case COMPOSE_FLAGS:
        // The pointer carries a number made by compose_number and must not be read as text.
        b->flags = static_cast<int32_t>(reinterpret_cast<intptr_t>(text));
        break;
    case COMPOSE_REPLY_SUBJECT: {
        // The longest result is "Re: ", 128 characters and the NUL, 133 bytes.
        char subject[140];
        replace_text(&b->subject, make_reply_subject(subject, sizeof subject, text));
        break;
    }
    case COMPOSE_JOB_FLAGS:
        b->job_flags = static_cast<uint32_t>(reinterpret_cast<intptr_t>(text));
        break;
    default:
        break;
    }
    return 1;
}

int32_t compose_add_attachment(message_builder* builder, const char* path, const char* type,
                               const char* description, int32_t encoding, int32_t flags, int32_t) {
    message_builder* b = valid_builder(builder);
    // An overlong path is refused here, so the copy below does not shorten it; description and
    // type may be cut.
    if (!b || !path || !*path || strlen(path) >= COMPOSE_PATH_SIZE) return 0;
    forget_written_file(b);
    compose_attachment entry{};
    entry.flags = flags;
    copy_limited(entry.path, sizeof entry.path, path);
    copy_limited(entry.description, sizeof entry.description, description);
    copy_limited(entry.type, sizeof entry.type, type);
    entry.encoding = encoding;
    if (!dlist_append(&b->attachments, &entry, ALLOC_BUILDER_ATTACHMENT)) return 0;
    return b->attachments.count;
}

int32_t compose_free(message_builder* builder) {
    message_builder* b = valid_builder(builder);
    if (!b) return 0;
    // Runs first because the path of the file lives inside the builder.
    forget_written_file(b);
    clear_header_lines(b);
    dlist_clear(&b->attachments);
    tracked_free(b->to);
    tracked_free(b->subject);
    tracked_free(b->cc);
    tracked_free(b->from);
    b->marker = 0;
    tracked_free(b);
    return 1;
}
