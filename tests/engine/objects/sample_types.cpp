/*
 * Implements the test objects as tables of callbacks that the object interface calls with a handle
 * and the object's own data pointer. register_sample_types must run first, because the creation
 * callbacks pass the index variables it fills in to oif_make_handle. Books and shelves live on the
 * heap and belong to their handle until a dispose or delete callback frees them, while a layer's
 * data is just the tag string its creator passed in. A shelf creates its books by name through the
 * interface, so its list holds handles and not book pointers.
 */
#include "sample_types.h"

#include <cstring>

namespace {

// Attribute and method names go through this, so "title" and "TITLE" reach the same branch.
bool is(const char* a, const char* b) { return _stricmp(a, b) == 0; }

book* as_book(void* data) { return static_cast<book*>(data); }

// The creation data, if given, is the title. The book starts zeroed and at most 63 characters are
// copied, so the last byte of the title stays 0 and a longer title is cut but still terminated.
int32_t OIF_CALL book_new(const char*, void* creation, oif_handle* out, uint32_t) {
    auto* b = new book{};
    if (creation) std::strncpy(b->title, static_cast<const char*>(creation), sizeof b->title - 1);
    int32_t result = oif_make_handle(book_index, b, out);
    // No handle took ownership, so the book has to be freed here or it leaks.
    if (result != OIF_OK) delete b;
    return result;
}

int32_t OIF_CALL book_dispose(oif_handle, void* data) {
    // Counts only books that go through this callback; shelf_delete frees its book directly and
    // leaves the counter alone.
    ++book_disposals;
    delete as_book(data);
    return OIF_OK;
}

int32_t OIF_CALL book_get(oif_handle, void* data, const char* name, void* out, int32_t size) {
    book* b = as_book(data);
    if (is(name, "Title")) {
        // The size needed includes the terminator: "Dune" needs 5 bytes. A buffer that is too
        // small is left unwritten.
        if (size < static_cast<int32_t>(std::strlen(b->title) + 1)) return OIF_BUFFER_TOO_SMALL;
        std::strcpy(static_cast<char*>(out), b->title);
        return OIF_OK;
    }
    if (is(name, "Pages") || is(name, "Rating")) {
        if (size < 4) return OIF_BUFFER_TOO_SMALL;
        // The cast to void* gives both branches one type; pointers to uint32_t and int32_t have
        // none in common.
        std::memcpy(out, is(name, "Pages") ? static_cast<void*>(&b->pages) : &b->rating, 4);
        return OIF_OK;
    }
    if (is(name, "Cover")) {
        // A cover is raw bytes without a terminator, so its exact length is enough, and an empty
        // cover fits a size of 0.
        if (size < static_cast<int32_t>(b->cover_length)) return OIF_BUFFER_TOO_SMALL;
        std::memcpy(out, b->cover, b->cover_length);
        return OIF_OK;
    }
    return OIF_NO_ATTRIBUTE;
}

int32_t OIF_CALL book_info(oif_handle, void* data, const char* name, oif_attribute_info* out) {
    book* b = as_book(data);
    std::strncpy(out->name, name, sizeof out->name - 1);
    if (is(name, "Title")) {
        out->type = OIF_TYPE_TEXT;
        out->maximum_size = sizeof b->title;
        // Counts the terminator, as book_get does, so a buffer of this size is just large enough.
        // "Dune" reports 5 out of a maximum of 64.
        out->current_size = static_cast<uint32_t>(std::strlen(b->title) + 1);
    } else if (is(name, "Pages") || is(name, "Rating")) {
        out->type = is(name, "Pages") ? OIF_TYPE_UNSIGNED : OIF_TYPE_SIGNED;
        out->maximum_size = out->current_size = 4;
    } else if (is(name, "Cover")) {
        out->type = OIF_TYPE_BINARY;
        out->maximum_size = sizeof b->cover;
        out->current_size = b->cover_length;
    } else {
        return OIF_NO_ATTRIBUTE;
    }
    return OIF_OK;
}

int32_t OIF_CALL book_set(oif_handle, void* data, const char* name, const void* value, int32_t size) {
    book* b = as_book(data);
    if (is(name, "Title")) {
        // Stops at 63 characters. The final byte is 0 from creation and is not written here, so
        // the title stays terminated; strncpy also fills the rest with zeros, which clears the
        // tail of a longer old title.
        std::strncpy(b->title, static_cast<const char*>(value), sizeof b->title - 1);
    } else if (is(name, "Pages") || is(name, "Rating")) {
        if (size != 4) return OIF_BAD_ARGUMENT;
        std::memcpy(is(name, "Pages") ? static_cast<void*>(&b->pages) : &b->rating, value, 4);
    } else if (is(name, "Cover")) {
        // The sign is checked first because memcpy would take a negative size as a huge unsigned
        // one. Sizes 0 to 40 pass, and 0 empties the cover.
        if (size < 0 || size > static_cast<int32_t>(sizeof b->cover)) return OIF_BAD_ARGUMENT;
        std::memcpy(b->cover, value, size);
        b->cover_length = static_cast<uint32_t>(size);
    } else {
        return OIF_REFUSED;
    }
    return OIF_OK;
}

int32_t OIF_CALL book_do(oif_handle, void* data, const char* method, void* method_data, int32_t, void* out,
                         int32_t out_size) {
    if (!is(method, "Turn")) return OIF_NO_METHOD;
    book* b = as_book(data);
    // "Turn" adds to the page count: 10 pages turned by 5 become 15. The new count goes back only
    // if the caller gave room for 4 bytes, and the method succeeds either way.
    b->pages += *static_cast<uint32_t*>(method_data);
    if (out && out_size >= 4) std::memcpy(out, &b->pages, 4);
    return OIF_OK;
}

// Books compare by title only when asked without an attribute.
int32_t OIF_CALL book_compare(oif_handle, void* a, oif_handle, void* b, const char* attribute, int32_t* out) {
    if (attribute) return OIF_NOT_IMPLEMENTED;
    // Titles compare with regard to case, unlike attribute names. The order is then reduced to
    // exactly -1, 0 or 1, since strcmp promises only the sign.
    int order = std::strcmp(as_book(a)->title, as_book(b)->title);
    *out = order < 0 ? -1 : order > 0;
    return OIF_OK;
}

shelf* as_shelf(void* data) { return static_cast<shelf*>(data); }

int32_t OIF_CALL shelf_new(const char*, void*, oif_handle* out, uint32_t) {
    auto* s = new shelf;
    int32_t result = oif_make_handle(shelf_index, s, out);
    if (result != OIF_OK) delete s;
    return result;
}

int32_t OIF_CALL shelf_dispose(oif_handle, void* data) {
    // The shelf owns its books, so their handles go before the list that holds them.
    for (oif_handle b : as_shelf(data)->books) oif_dispose_handle(b);
    delete as_shelf(data);
    return OIF_OK;
}

// Passes the name on as creation data, which book_new takes as the title. The handle joins the
// list only on success, so a failed creation leaves the shelf as it was.
int32_t OIF_CALL shelf_add(oif_handle, void* data, void*, const char* name, oif_handle* out, uint32_t) {
    int32_t result = oif_new("Book", const_cast<char*>(name), out, 0);
    if (result == OIF_OK) as_shelf(data)->books.push_back(*out);
    return result;
}

// The context is the index of the next book to hand out. With two books, this returns book 0 and
// leaves 1, shelf_scan_next returns book 1 and leaves 2, and the call after that reports the end.
// The index is only meaningful while the list keeps its order, so a scan expects the shelf to stay
// unchanged.
int32_t OIF_CALL shelf_scan_first(oif_handle, void* data, oif_handle* out, oif_context* context) {
    *context = 0;
    if (as_shelf(data)->books.empty()) return OIF_NO_MORE_ITEMS;
    *out = as_shelf(data)->books[(*context)++];
    return OIF_OK;
}

int32_t OIF_CALL shelf_scan_next(oif_handle, void* data, oif_handle* out, oif_context* context) {
    if (static_cast<size_t>(*context) >= as_shelf(data)->books.size()) return OIF_NO_MORE_ITEMS;
    *out = as_shelf(data)->books[(*context)++];
    return OIF_OK;
}

// The shelf frees a deleted book itself: the interface releases the handle
// without dispose calls.
int32_t OIF_CALL shelf_delete(void* data, oif_handle item, void* item_data) {
    auto& books = as_shelf(data)->books;
    for (auto it = books.begin(); it != books.end(); ++it) {
        if (*it != item) continue;
        // Erasing invalidates the iterator, so the loop must not go on; the return below ends it.
        books.erase(it);
        delete as_book(item_data);
        return OIF_OK;
    }
    return OIF_NOT_FOUND;
}

// A change is made on a copy, which commit writes back.
int32_t OIF_CALL shelf_change(void*, oif_handle, void* item_data, oif_handle* change_out) {
    int32_t result = oif_new("Book", nullptr, change_out, 0);
    if (result != OIF_OK) return result;
    oif_handle copy = *change_out;
    book snapshot = *as_book(item_data);
    oif_set_attribute_str(copy, "Title", snapshot.title);
    oif_set_attribute_int(copy, "Pages", static_cast<int32_t>(snapshot.pages));
    return OIF_OK;
}

// The copy back has to come before the dispose, because change_data belongs to the change handle
// and is freed with it. The caller gets the result of that dispose.
int32_t OIF_CALL shelf_commit(void* data, oif_handle, void* item_data, oif_handle change, void* change_data) {
    *as_book(item_data) = *as_book(change_data);
    as_shelf(data)->commits++;
    return oif_dispose_handle(change);
}

// Drops the copy and leaves the item itself untouched.
int32_t OIF_CALL shelf_cancel(void* data, oif_handle, void*, oif_handle change, void*) {
    as_shelf(data)->cancels++;
    return oif_dispose_handle(change);
}

// Layers answer "Who" with their tag and "Chain" with their tag followed by
// what the next implementation below answers on the same handle. A base
// answers "Chain" alone: a call on its own handle would reach itself again.
int32_t answer_layer(oif_handle handle, void* data, const char* name, void* out, int32_t size, bool base) {
    const char* tag = static_cast<const char*>(data);
    std::string text;
    if (is(name, "Who")) {
        text = tag;
    } else if (is(name, "Chain")) {
        char below[128];
        text = tag;
        // Any failure below, including an answer too long for the 128 bytes, leaves the tag alone
        // as the result. A layer tagged "top" over a base tagged "base" answers "top>base".
        if (!base && oif_get_attribute(handle, "Chain", below, sizeof below) == OIF_OK) {
            text += std::string(">") + below;
        }
    } else {
        return OIF_NO_ATTRIBUTE;
    }
    if (size < static_cast<int32_t>(text.size() + 1)) return OIF_BUFFER_TOO_SMALL;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return OIF_OK;
}

int32_t OIF_CALL layer_get(oif_handle handle, void* data, const char* name, void* out, int32_t size) {
    return answer_layer(handle, data, name, out, size, false);
}

int32_t OIF_CALL base_get(oif_handle handle, void* data, const char* name, void* out, int32_t size) {
    return answer_layer(handle, data, name, out, size, true);
}

// The creation pointer itself becomes the object's data and is not copied here, so the tag string
// must outlive the handle.
int32_t OIF_CALL layer_new(const char*, void* creation, oif_handle* out, uint32_t) {
    return oif_make_handle(layer_index, creation, out);
}

int32_t OIF_CALL base_new(const char*, void* creation, oif_handle* out, uint32_t) {
    return oif_make_handle(layer_base_index, creation, out);
}

}  // namespace

int32_t book_index = -1;
int32_t shelf_index = -1;
int32_t layer_index = -1;
int32_t silent_layer_index = -1;
int32_t layer_base_index = -1;
int book_disposals = 0;

// The first index doubles as the "already done" mark, which lets each test call this without
// registering the types twice. The interface is started before the first registration.
void register_sample_types() {
    if (book_index >= 0) return;
    oif_startup();
    oif_definition b = definition_record("Book", "RECORD,  PRINTED\t ");
    b.new_object = book_new;
    b.dispose = book_dispose;
    b.get_attribute = book_get;
    b.get_attribute_info = book_info;
    b.set_attribute = book_set;
    b.do_method = book_do;
    b.compare = book_compare;
    book_index = oif_register(&b);

    oif_definition s = definition_record("Shelf", "_CONTAINER");
    s.new_object = shelf_new;
    s.dispose = shelf_dispose;
    s.scan_first = shelf_scan_first;
    s.scan_next = shelf_scan_next;
    s.add = shelf_add;
    s.delete_item = shelf_delete;
    s.change = shelf_change;
    s.commit_changes = shelf_commit;
    s.cancel_changes = shelf_cancel;
    shelf_index = oif_register(&s);

    oif_definition l = definition_record("Layer", "LAYER");
    l.new_object = layer_new;
    l.get_attribute = layer_get;
    layer_index = oif_register(&l);

    oif_definition base = definition_record("LayerBase", "LAYER");
    base.new_object = base_new;
    base.get_attribute = base_get;
    layer_base_index = oif_register(&base);

    // No callback is assigned here, which is the point of this type: a call has to find its answer
    // in another layer.
    oif_definition q = definition_record("QuietLayer", "LAYER");
    silent_layer_index = oif_register(&q);
}

oif_handle new_book(const char* title, uint32_t pages) {
    oif_handle h = 0;
    if (oif_new("Book", const_cast<char*>(title), &h, 0) != OIF_OK) return 0;
    // A new book already has 0 pages, so 0 needs no call.
    if (pages) oif_set_attribute_int(h, "Pages", static_cast<int32_t>(pages));
    return h;
}

// A failure comes back as its code in angle brackets, -3 as "<-3>", so that a test comparing
// strings shows the reason for a mismatch.
std::string text_attribute(oif_handle handle, const char* name) {
    char text[300];
    int32_t result = oif_get_attribute(handle, name, text, sizeof text);
    return result == OIF_OK ? std::string(text) : "<" + std::to_string(result) + ">";
}
