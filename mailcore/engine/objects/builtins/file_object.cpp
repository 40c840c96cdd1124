// "_FILE": a file opened, read, written and positioned through the object
// interface. The file is opened without sharing; file type 1 stands for a
// kind of file this type does not handle, so every method refuses it.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/builtins/builtin_types.h"
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

enum file_mode : uint8_t {
    MODE_READ = 1,
    MODE_WRITE = 2,
};

constexpr uint32_t FILE_TYPE_UNHANDLED = 1;

struct file_object {
    HANDLE file;  // INVALID_HANDLE_VALUE while closed
    uint32_t type;
    char name[256];
    // 0 until letters are set; open_file then turns it into MODE_READ.
    uint8_t mode;
};

bool is_name(const char* name, const char* wanted) { return _stricmp(name, wanted) == 0; }
bool is_open(const file_object* f) { return f->file != INVALID_HANDLE_VALUE; }

// Only r and w count, in either case; other letters are ignored. "rw" gives 3, "rb+" gives 1 and
// "" gives 0. The text must be zero-terminated, as no length is passed.
uint8_t mode_from_letters(const char* letters) {
    uint8_t mode = 0;
    for (const char* c = letters; *c; ++c) {
        if (*c == 'r' || *c == 'R') mode |= MODE_READ;
        if (*c == 'w' || *c == 'W') mode |= MODE_WRITE;
    }
    return mode;
}

void store_position(const LARGE_INTEGER& position, void* out) {
    std::memcpy(out, &position.QuadPart, 8);  // low 32 bits first
}

int32_t OIF_CALL file_new(const char*, void*, oif_handle* handle_out, uint32_t) {
    if (!handle_out) return OIF_BAD_ARGUMENT;
    auto* f = static_cast<file_object*>(tracked_calloc(sizeof(file_object), ID_FILE_OBJECT));
    if (!f) return OIF_NO_MEMORY;
    // INVALID_HANDLE_VALUE is not zero, so the zeroed memory alone would make is_open report an
    // open file.
    f->file = INVALID_HANDLE_VALUE;
    int32_t result = oif_make_handle(file_object_index, f, handle_out);
    if (result != OIF_OK) tracked_free(f);
    return result;
}

int32_t OIF_CALL file_dispose(oif_handle, void* data) {
    auto* f = static_cast<file_object*>(data);
    // A file left open by its user is closed here, because the handle value is lost once the
    // instance is freed.
    if (is_open(f)) CloseHandle(f->file);
    tracked_free(f);
    return OIF_OK;
}

int32_t OIF_CALL file_get_attribute(oif_handle, void* data, const char* name, void* out, int32_t size) {
    const auto* f = static_cast<const file_object*>(data);
    if (is_name(name, "filename")) {
        if (!out || size < 1) return OIF_BUFFER_TOO_SMALL;
        size_t n = strnlen(f->name, sizeof f->name - 1);
        // A name too long for the buffer is cut, yet the call gives OIF_OK: with size 5,
        // "report.txt" comes back as "repo" and a zero byte.
        if (n > static_cast<size_t>(size - 1)) n = size - 1;
        std::memcpy(out, f->name, n);
        static_cast<char*>(out)[n] = '\0';
        return OIF_OK;
    }
    if (is_name(name, "filetype")) {
        if (!out || size < 4) return OIF_BUFFER_TOO_SMALL;
        std::memcpy(out, &f->type, 4);
        return OIF_OK;
    }
    if (is_name(name, "filemode")) {
        const char* text = f->mode == (MODE_READ | MODE_WRITE) ? "rw"
                           : f->mode == MODE_READ             ? "r"
                           : f->mode == MODE_WRITE            ? "w"
                                                              : "";
        // Unlike the name, the letters are not cut to fit; "rw" needs 3 bytes with its terminator.
        if (!out || size < static_cast<int32_t>(std::strlen(text) + 1)) return OIF_BUFFER_TOO_SMALL;
        std::strcpy(static_cast<char*>(out), text);
        return OIF_OK;
    }
    if (is_name(name, "filesize")) {
        // The size of the open file: 4 bytes while it fits, 8 when asked for.
        if (!is_open(f)) return OIF_FILE_NOT_OPEN;
        LARGE_INTEGER file_size;
        if (!GetFileSizeEx(f->file, &file_size)) return OIF_READ_FAILED;
        // A buffer of 8 or more bytes gets all 64 bits. One of 4 to 7 gets the low half, and only
        // when the high half is 0: a size of 4294967296 is refused there rather than returned as
        // 0.
        if (out && size >= 8) {
            std::memcpy(out, &file_size.QuadPart, 8);
        } else if (out && size >= 4 && file_size.HighPart == 0) {
            std::memcpy(out, &file_size.LowPart, 4);
        } else {
            return OIF_BUFFER_TOO_SMALL;
        }
        return OIF_OK;
    }
    return OIF_NO_ATTRIBUTE;
}

int32_t OIF_CALL file_get_attribute_info(oif_handle, void*, const char* name, oif_attribute_info* out) {
    struct known {
        const char* name;
        uint32_t type;
        uint32_t maximum;
    };
    static const known attributes[] = {
        {"filename", OIF_TYPE_TEXT_ALT, 256},
        {"filetype", OIF_TYPE_UNSIGNED, 4},
        {"filesize", OIF_TYPE_UNSIGNED, 4},
        {"filemode", OIF_TYPE_TEXT, 32},
    };
    for (const known& a : attributes) {
        if (!is_name(name, a.name)) continue;
        std::memset(out, 0, sizeof *out);
        std::strcpy(out->name, a.name);
        out->type = a.type;
        out->maximum_size = a.maximum;
        return OIF_OK;
    }
    return OIF_NO_ATTRIBUTE;
}

int32_t OIF_CALL file_set_attribute(oif_handle, void* data, const char* name, const void* value, int32_t size) {
    auto* f = static_cast<file_object*>(data);
    if (is_name(name, "filename")) {
        if (!value) return OIF_BAD_ARGUMENT;
        // strnlen stops at a zero byte or at size, so the value needs no terminator; a size of 0
        // or less gives an empty name. A file already open is not affected, because only open_file
        // passes the name to Windows.
        size_t n = size > 0 ? strnlen(static_cast<const char*>(value), size) : 0;
        if (n > sizeof f->name - 1) n = sizeof f->name - 1;
        std::memcpy(f->name, value, n);
        f->name[n] = '\0';
        return OIF_OK;
    }
    if (is_name(name, "filetype")) {
        if (!value || size < 4) return OIF_BAD_ARGUMENT;
        std::memcpy(&f->type, value, 4);
        return OIF_OK;
    }
    if (is_name(name, "filemode")) {
        // size is not used here, so value has to be zero-terminated. Null leaves the mode as it
        // was and still gives OIF_OK.
        if (value) f->mode = mode_from_letters(static_cast<const char*>(value));
        return OIF_OK;
    }
    if (is_name(name, "filesize")) return OIF_REFUSED;
    return OIF_NO_ATTRIBUTE;
}

// letters may be null, and then the mode set through "filemode" applies. An open file is refused
// before anything changes, so its handle cannot be overwritten and lost.
int32_t open_file(file_object* f, const char* letters) {
    if (is_open(f)) return OIF_FILE_ALREADY_OPEN;
    if (letters) f->mode = mode_from_letters(letters);
    if (f->mode == 0) f->mode = MODE_READ;
    DWORD access = 0;
    if (f->mode & MODE_READ) access |= GENERIC_READ;
    if (f->mode & MODE_WRITE) access |= GENERIC_WRITE;
    // OPEN_EXISTING neither creates a missing file nor empties an existing one. Share mode 0 makes
    // other opens of the file fail while this handle is open. A failure returns
    // INVALID_HANDLE_VALUE, which is just the closed state, so f->file needs no reset.
    f->file = CreateFileA(f->name, access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return is_open(f) ? OIF_OK : OIF_OPEN_FAILED;
}

int32_t close_file(file_object* f) {
    if (!is_open(f)) return OIF_FILE_NOT_OPEN;
    BOOL closed = CloseHandle(f->file);
    // Marked closed even when CloseHandle fails, so file_dispose does not close the same handle
    // value again.
    f->file = INVALID_HANDLE_VALUE;
    return closed ? OIF_OK : OIF_FAILED;
}

int32_t read_file(file_object* f, void* out, int32_t out_size) {
    if (!is_open(f)) return OIF_FILE_NOT_OPEN;
    if (!out || out_size < 0) return OIF_BAD_ARGUMENT;
    DWORD read = 0;
    if (!ReadFile(f->file, out, static_cast<DWORD>(out_size), &read, nullptr)) return OIF_READ_FAILED;
    // Success is the number of bytes read, which may be less than out_size; a read of 0 bytes is
    // reported as the end of the file.
    return read == 0 ? OIF_END_OF_FILE : static_cast<int32_t>(read);
}

int32_t write_file(file_object* f, const void* bytes, int32_t size) {
    if (!is_open(f)) return OIF_FILE_NOT_OPEN;
    if (!(f->mode & MODE_WRITE)) return OIF_REFUSED;
    if (size < 0 || (size > 0 && !bytes)) return OIF_BAD_ARGUMENT;
    DWORD written = 0;
    // A partial write counts as a failure, and the caller is not told how many bytes were written.
    if (!WriteFile(f->file, bytes, static_cast<DWORD>(size), &written, nullptr) ||
        written != static_cast<DWORD>(size)) {
        return OIF_WRITE_FAILED;
    }
    return OIF_OK;
}

int32_t seek_file(file_object* f, const void* position, int32_t size, void* out, int32_t out_size) {
    if (!is_open(f)) return OIF_FILE_NOT_OPEN;
    if (!position || size < 8) return OIF_BAD_ARGUMENT;
    LARGE_INTEGER target;
    std::memcpy(&target.QuadPart, position, 8);
    LARGE_INTEGER now;
    // The target is an absolute 64-bit offset from the start of the file; out may be null when the
    // caller does not want the new position.
    if (!SetFilePointerEx(f->file, target, &now, FILE_BEGIN)) return OIF_FAILED;
    if (!out) return OIF_OK;
    if (out_size < 8) return OIF_BUFFER_TOO_SMALL;
    store_position(now, out);
    return OIF_OK;
}

int32_t tell_file(file_object* f, void* out, int32_t out_size) {
    if (!out) return OIF_BAD_ARGUMENT;
    if (out_size < 8) return OIF_BUFFER_TOO_SMALL;
    LARGE_INTEGER zero{};
    LARGE_INTEGER now;
    // Moving by 0 from the current position changes nothing and reports where the file stands.
    if (!is_open(f) || !SetFilePointerEx(f->file, zero, &now, FILE_CURRENT)) return OIF_FAILED;
    store_position(now, out);
    return OIF_OK;
}

int32_t OIF_CALL file_do_method(oif_handle, void* data, const char* method, void* method_data, int32_t size,
                                void* out, int32_t out_size) {
    auto* f = static_cast<file_object*>(data);
    static const char* const methods[] = {"_open", "_close", "_read", "_write", "_seek", "_tell"};
    // The result is an index into methods, or 6 when nothing matches, so the order of the names
    // must agree with the case numbers below, and a new name changes both sixes.
    int32_t which = oif_find_name(methods, 6, method);
    if (which == 6) return OIF_NO_METHOD;
    // Tested after the name, so an unknown method gets OIF_NO_METHOD for this type too. The
    // attributes are not blocked, so "filetype" can still be changed back.
    if (f->type == FILE_TYPE_UNHANDLED) return OIF_NOT_IMPLEMENTED;
    switch (which) {
    case 0: return open_file(f, static_cast<const char*>(method_data));
    case 1: return close_file(f);
    case 2: return read_file(f, out, out_size);
    case 3: return write_file(f, method_data, size);
    case 4: return seek_file(f, method_data, size, out, out_size);
    default: return tell_file(f, out, out_size);
    }
}

}  // namespace

oif_definition file_object_definition() {
    oif_definition definition = definition_record("_FILE", "_FILE,_IO");
    definition.new_object = file_new;
    definition.dispose = file_dispose;
    definition.get_attribute = file_get_attribute;
    definition.get_attribute_info = file_get_attribute_info;
    definition.set_attribute = file_set_attribute;
    definition.do_method = file_do_method;
    return definition;
}
