/*
 * Keeps a list's members as text lines behind a handle that joins an open stream with a read
 * buffer of its own. Walking goes through the buffer; look-ups scan the stream from the start and
 * parse only lines whose address matches. Additions, updates and deletions end in write_at: a line
 * of unchanged length is overwritten, otherwise the old one is marked D and the new one appended,
 * so other lines stay where they are. The list's lock must be held to open the file. Each write
 * empties the buffer, so the next read sees the new contents.
 */
#include "mailcore/store/lists/membership_file.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/private_file_access.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/member_line.h"

// Owns the stream and the buffer, which close_membership_file releases, but merely borrows the
// list, which must outlive the handle. buffer_next lies between 0 and buffer_length, and
// buffer_length is at most kReadBuffer.
struct membership_handle {
    list_definition* list;
    char path[260];
    FILE* stream;
    // Where the line of the last member read or found begins; -1 before the first.
    int32_t last_position;
    // A full-sized record to parse into, so that a caller with a smaller size still gets its
    // leading part.
    member_record scratch;
    // Members are walked through a buffer of the handle's own: the stream's
    // line reads would ask the system for the position at every line.
    char* buffer;
    int32_t buffer_start;   // file position of buffer[0]
    int32_t buffer_length;  // bytes held
    int32_t buffer_next;    // next unread byte
    // Stays set across calls until the end of the overlong line has been passed.
    bool skipping;          // inside a line longer than the buffer
};

namespace {

constexpr alloc_id ALLOC_MEMBERSHIP_HANDLE = 1200;
constexpr int kHeaderCommentItem = 37;
constexpr int kResourceText = 10;
constexpr size_t kScanBlock = 64 * 1024;
constexpr int32_t kReadBuffer = 64 * 1024;

bool good(const membership_handle* handle) { return handle && handle->stream; }

// The header line, then the comment lines of TOLVANE.DAT, each ending CR LF.
bool write_header(FILE* stream, const list_definition* list) {
    std::fprintf(stream, "%s for list '%s@%s'\r\n", kMembershipHeader, list->name,
                 local_mail_config().myname.c_str());
    unsigned length = 0;
    // Without this item the file simply starts with its header line.
    auto* text = static_cast<char*>(load_resource_item(kHeaderCommentItem, kResourceText, nullptr, &length));
    if (text) {
        std::string comment(text, length);
        tracked_free(text);
        size_t start = 0;
        while (start < comment.size()) {
            size_t end = comment.find('\n', start);
            std::string line = comment.substr(start, end == std::string::npos ? std::string::npos : end - start);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
            // Text without a leading "#" gets one, since readers pass over such lines: "Members"
            // becomes "# Members". Empty lines are left out.
            if (!line.empty()) std::fprintf(stream, "%s\r\n", line[0] == '#' ? line.c_str() : ("# " + line).c_str());
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // The flush makes a failed write show here, while the caller can still remove the new file.
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

bool has_header(FILE* stream) {
    // Leaves the stream after what it read, so the caller has to set the position again.
    char first[512];
    if (!std::fgets(first, sizeof first, stream)) return false;
    return starts_with_nocase(first, kMembershipHeader) != 0;
}

// Reads a line of up to 1023 characters at the current position into line;
// the rest of a longer line is passed over. false at the end.
bool read_raw_line(FILE* stream, char* line, int32_t* position) {
    *position = static_cast<int32_t>(std::ftell(stream));
    if (!std::fgets(line, kMemberLineSize, stream)) return false;
    size_t length = std::strlen(line);
    if (length && line[length - 1] != '\n') {
        int c;
        while ((c = std::fgetc(stream)) != EOF && c != '\n') {
        }
    }
    return true;
}

// Reading through the handle's buffer starts again at position.
void restart_reading(membership_handle* handle, int32_t position) {
    // Only empties the buffer; the file is read at the next call for a line.
    handle->buffer_start = position;
    handle->buffer_length = 0;
    handle->buffer_next = 0;
    handle->skipping = false;
}

int32_t reading_position(const membership_handle* handle) { return handle->buffer_start + handle->buffer_next; }

// Keeps the unread bytes and reads more after them. false when nothing more
// could be read.
bool refill(membership_handle* handle) {
    // With buffer_start 0, 65536 bytes held and 65500 used, 36 bytes move to the front,
    // buffer_start becomes 65500 and up to 65500 more bytes are read from position 65536.
    int32_t keep = handle->buffer_length - handle->buffer_next;
    std::memmove(handle->buffer, handle->buffer + handle->buffer_next, static_cast<size_t>(keep));
    handle->buffer_start += handle->buffer_next;
    handle->buffer_next = 0;
    handle->buffer_length = keep;
    // Look-ups and writes share this stream and move it, so its position is set anew each time. C
    // also demands this between a write and a read.
    if (std::fseek(handle->stream, handle->buffer_start + keep, SEEK_SET) != 0) return false;
    size_t got = std::fread(handle->buffer + keep, 1, static_cast<size_t>(kReadBuffer - keep), handle->stream);
    // Clears the end-of-file mark, as the file may grow through this same handle.
    std::clearerr(handle->stream);
    handle->buffer_length += static_cast<int32_t>(got);
    return got > 0;
}

// The next line (up to 1023 characters with its line end; the rest of a
// longer line is passed over) and its position. false at the end.
bool next_buffered_line(membership_handle* handle, char* line, int32_t* position) {
    for (;;) {
        char* from = handle->buffer + handle->buffer_next;
        int32_t available = handle->buffer_length - handle->buffer_next;
        auto* end = static_cast<char*>(std::memchr(from, '\n', static_cast<size_t>(available)));
        // Throws away bytes up to and including the next line end, refilling as often as needed,
        // before a line is handed out again.
        if (handle->skipping) {
            handle->buffer_next = end ? static_cast<int32_t>(end - handle->buffer) + 1 : handle->buffer_length;
            handle->skipping = end == nullptr;
            if (!end && !refill(handle)) return false;
            continue;
        }
        // An unfinished line with room left in the buffer gets more bytes and is searched again.
        // When nothing more comes, the bytes held are the file's last line, without a line end.
        if (!end && available < kReadBuffer && refill(handle)) continue;
        // refill moves the unread bytes to the front even when it reads nothing, so the pointer
        // taken earlier is stale.
        from = handle->buffer + handle->buffer_next;
        available = handle->buffer_length - handle->buffer_next;
        if (available == 0) return false;
        if (!end) end = static_cast<char*>(std::memchr(from, '\n', static_cast<size_t>(available)));
        int32_t length = end ? static_cast<int32_t>(end - from) + 1 : available;
        int32_t copied = length < kMemberLineSize - 1 ? length : kMemberLineSize - 1;
        std::memcpy(line, from, static_cast<size_t>(copied));
        line[copied] = '\0';
        *position = reading_position(handle);
        // Moves past the whole line although at most 1023 characters were copied, which is how the
        // rest of a long line is passed over.
        handle->buffer_next += length;
        // A full buffer without a line end means the line goes on in the file. A shorter remainder
        // was the last line and leaves nothing to skip.
        handle->skipping = !end && available == kReadBuffer;
        return true;
    }
}

bool skipped_line(const char* line) { return line[0] == '\0' || line[0] == '\r' || line[0] == '\n' || line[0] == '#'; }

// Every line of the file from the start, in large blocks, with its position:
// the look-ups parse only the line they want. visit returns false to stop.
void scan_lines(membership_handle* handle,
                const std::function<bool(int32_t position, const char* line, size_t length)>& visit) {
    // Pending writes go out before the stream turns to reading. Moving the stream does not disturb
    // a walk, because refill seeks for itself.
    std::fflush(handle->stream);
    std::fseek(handle->stream, 0, SEEK_SET);
    std::vector<char> block(kScanBlock);
    // Holds the start of a line that crosses a block end. If a line starts at 65530, its first 6
    // bytes wait here with carry_position 65530 until the next block brings the rest.
    std::string carry;
    int32_t carry_position = 0, offset = 0;
    bool stop = false;
    while (!stop) {
        size_t got = std::fread(block.data(), 1, block.size(), handle->stream);
        if (got == 0) break;
        size_t start = 0;
        while (!stop) {
            const char* end = static_cast<const char*>(std::memchr(block.data() + start, '\n', got - start));
            if (!end) {
                if (carry.empty()) carry_position = offset + static_cast<int32_t>(start);
                // Once the carry has 1024 bytes or more nothing is added, so a file without line
                // ends cannot fill the memory.
                if (carry.size() < kMemberLineSize) carry.append(block.data() + start, got - start);
                break;
            }
            size_t length = static_cast<size_t>(end - (block.data() + start));
            if (!carry.empty()) {
                if (carry.size() < kMemberLineSize) carry.append(block.data() + start, length);
                stop = !visit(carry_position, carry.c_str(), carry.size());
                carry.clear();
            } else {
                // Passed straight from the block without a copy, so the text has no terminator and
                // visit must go by length. A CR before the line end is still included.
                stop = !visit(offset + static_cast<int32_t>(start), block.data() + start, length);
            }
            start += length + 1;
        }
        offset += static_cast<int32_t>(got);
    }
    // The last line may lack its line end and is then still waiting in the carry.
    if (!stop && !carry.empty()) visit(carry_position, carry.c_str(), carry.size());
    std::clearerr(handle->stream);
}

// The address field of a raw member line, or false for a line that is not one.
bool line_address(const char* line, size_t length, const char** address, size_t* address_length) {
    // Looks just at the shape "letter, TAB, address, TAB", far cheaper than parsing each line of a
    // large file.
    if (length < 4 || line[0] == '#' || line[1] != '\t') return false;
    const char* tab = static_cast<const char*>(std::memchr(line + 2, '\t', length - 2));
    if (!tab) return false;
    *address = line + 2;
    *address_length = static_cast<size_t>(tab - (line + 2));
    return true;
}

bool same_address(const char* a, size_t a_length, const char* b) {
    char copy[128];
    // Unequal lengths are sorted out before any copying, which settles most lines of a scan.
    // Addresses of 128 characters or more do not match.
    if (a_length >= sizeof copy || a_length != std::strlen(b)) return false;
    std::memcpy(copy, a, a_length);
    copy[a_length] = '\0';
    return compare_text_nocase(copy, b) == 0;
}

// Finds the first line with that address whose status is not D: 1 with the
// parsed member (position set), 0 none.
int lookup(membership_handle* handle, const char* address, member_record* found) {
    int result = 0;
    // Returning true from the lambda means go on, false means found and stop.
    scan_lines(handle, [&](int32_t position, const char* line, size_t length) {
        const char* field;
        size_t field_length;
        if (!line_address(line, length, &field, &field_length)) return true;
        // Deleted lines stay in the file, so an address may have old D lines before its live one;
        // passing over them lets the live one be found.
        if ((line[0] & ~0x20) == 'D' || !same_address(field, field_length, address)) return true;
        // The scanned line has no terminator, which parse_member_line needs.
        std::string text(line, length);
        if (!parse_member_line(text.c_str(), found)) return true;
        // Set after parsing, because parsing overwrites the record and leaves position 0.
        found->position = position;
        result = 1;
        return false;
    });
    return result;
}

// position -1 appends, after a line end of its own when the last line has
// none (a file edited by hand), so that the new line stays a line.
bool write_at(membership_handle* handle, int32_t position, const char* text, size_t length) {
    // Overwriting at a position replaces exactly length bytes, so the caller must make sure that
    // the new text fits the old. Position 0 is a real position, not a request to append.
    FILE* stream = handle->stream;
    // What the buffer holds may be about to change.
    restart_reading(handle, reading_position(handle));
    if (position < 0) {
        if (std::fseek(stream, 0, SEEK_END) != 0) return false;
        long size = std::ftell(stream);
        if (size > 0) {
            std::fseek(stream, size - 1, SEEK_SET);
            int last = std::fgetc(stream);
            // C requires a seek between reading the last byte and writing after it on the same
            // stream.
            std::fseek(stream, 0, SEEK_END);
            if (last != '\n' && std::fwrite("\r\n", 1, 2, stream) != 2) return false;
        }
    } else if (std::fseek(stream, position, SEEK_SET) != 0) {
        return false;
    }
    // Flushed at once, so that a failed write is reported by this call and not by a later one.
    return std::fwrite(text, 1, length, stream) == length && std::fflush(stream) == 0;
}

}  // namespace

// Replaces the extension of the list file with ".MLF" or adds it when there is none. out must hold
// 260 bytes; a path of 260 characters or more gives 0 and leaves out unset.
int membership_file_path(char* out, const char* list_file) {
    std::string path = list_file ? list_file : "";
    const char* name = file_name_part(path.c_str());
    size_t dot = path.rfind('.');
    // The last dot counts only within the file name: "C:\a.b\staff" becomes "C:\a.b\staff.MLF" and
    // does not lose its folder.
    if (dot != std::string::npos && dot >= static_cast<size_t>(name - path.c_str())) path.erase(dot);
    path += ".MLF";
    if (path.size() >= 260) return 0;
    std::snprintf(out, 260, "%s", path.c_str());
    return 1;
}

// Mode 0 opens for reading and writing and creates a missing file; another mode reads an existing
// one. Null means no lock, too long a path, a file that cannot be opened or lacks its header, or
// no memory.
membership_handle* open_membership_file(list_definition* list, int32_t mode) {
    if (!list || !list_locked_by_caller(list->name)) return nullptr;
    char path[260];
    if (!membership_file_path(path, list->file)) return nullptr;
    FILE* stream = counted_fopen(path, mode ? "rb" : "r+b");
    if (stream) {
        if (!has_header(stream)) {
            counted_fclose(stream);
            return nullptr;
        }
        // A handle for writing begins at the end, so reading members with it needs
        // seek_membership_file first; a reading handle begins at the start.
        if (!mode) std::fseek(stream, 0, SEEK_END);
        else std::fseek(stream, 0, SEEK_SET);
    } else {
        if (mode) return nullptr;
        stream = counted_fopen(path, "w+b");
        if (!stream) return nullptr;
        restrict_file_access(path);
        if (!write_header(stream, list)) {
            counted_fclose(stream);
            // A half-written file would lack a proper header and be refused by later opens, so it
            // is removed and the next open can create it again.
            std::remove(path);
            return nullptr;
        }
    }
    auto* handle =
        static_cast<membership_handle*>(tracked_calloc(static_cast<int>(sizeof(membership_handle)), ALLOC_MEMBERSHIP_HANDLE));
    if (!handle) {
        counted_fclose(stream);
        return nullptr;
    }
    handle->buffer = static_cast<char*>(tracked_malloc(kReadBuffer, ALLOC_MEMBERSHIP_HANDLE));
    if (!handle->buffer) {
        tracked_free(handle);
        counted_fclose(stream);
        return nullptr;
    }
    // Takes over the position set above, start or end of file, as the place where reading begins.
    restart_reading(handle, static_cast<int32_t>(std::ftell(stream)));
    handle->list = list;
    std::snprintf(handle->path, sizeof handle->path, "%s", path);
    handle->stream = stream;
    handle->last_position = -1;
    handle->scratch.size = sizeof handle->scratch;
    return handle;
}

void close_membership_file(membership_handle* handle) {
    if (!handle) return;
    if (handle->stream) counted_fclose(handle->stream);
    tracked_free(handle->buffer);
    tracked_free(handle);
}

// The value can be given to seek_membership_file to read that member again.
int32_t get_member_record_position(membership_handle* handle) { return handle ? handle->last_position : -1; }

// A negative position means the start. Other positions should come from
// get_member_record_position, as reading from the middle of a line would take its tail for a line.
// Nothing is read yet, so a position beyond the end shows only at the next read.
int32_t seek_membership_file(membership_handle* handle, int32_t position) {
    if (!good(handle)) return -1;
    restart_reading(handle, position < 0 ? 0 : position);
    return 1;
}

list_definition* membership_list(membership_handle* handle) { return handle ? handle->list : nullptr; }

// 1 with a member, 0 at the end, -1 for a bad handle or a record whose size is 0. Lines that are
// no member are passed over silently.
int32_t read_next_member(membership_handle* handle, member_record* member_out, int32_t flags) {
    if (!good(handle) || !member_out || member_out->size == 0) return -1;
    char line[kMemberLineSize];
    int32_t position;
    while (next_buffered_line(handle, line, &position)) {
        if (skipped_line(line)) continue;
        member_record* parsed = &handle->scratch;
        parsed->size = sizeof *parsed;
        if (!parse_member_line(line, parsed)) continue;
        // Flag 2 gives active members alone, flag 1 all members with the deleted ones, and other
        // values all but the deleted ones.
        if (flags == 2 ? parsed->status != MEMBER_ACTIVE : (flags != 1 && parsed->status == MEMBER_DELETED)) continue;
        parsed->position = position;
        handle->last_position = position;
        uint32_t size = member_out->size;
        std::memcpy(member_out, parsed, size < sizeof *parsed ? size : sizeof *parsed);
        // The memcpy has overwritten the caller's size with that of the full record, so it is put
        // back for the next call.
        member_out->size = size;
        return 1;
    }
    return 0;
}

// 1 found, 0 not found, -1 for a bad handle or null address. member_out may be null when only the
// existence or the position matters.
int32_t find_member(membership_handle* handle, member_record* member_out, const char* address) {
    if (!good(handle) || !address) return -1;
    member_record found{};
    found.size = sizeof found;
    if (!lookup(handle, address, &found)) return 0;
    handle->last_position = found.position;
    // The next read_next_member returns this same member again, unless its flags leave it out, and
    // then goes on from there.
    restart_reading(handle, found.position);
    if (member_out) {
        // Here a size of 0 stands for a full record, whereas read_next_member refuses it.
        uint32_t size = member_out->size ? member_out->size : sizeof found;
        std::memcpy(member_out, &found, size < sizeof found ? size : sizeof found);
        member_out->size = size;
    }
    return 1;
}

// 1 added, 0 when the address is already a member, -2 when it is there as excluded, -1 on failure.
// Deleted lines do not count, so someone who left can be added again on a new line.
int32_t add_member(membership_handle* handle, const member_record* member) {
    if (!good(handle) || !member || !member->address[0]) return -1;
    member_record existing{};
    existing.size = sizeof existing;
    if (lookup(handle, member->address, &existing)) return existing.status == MEMBER_EXCLUDED ? -2 : 0;
    // The date and password go into a copy; the caller's record stays as it was, and has to be
    // read back to learn a generated password.
    member_record added = *member;
    get_packed_date(&added.subscribed.date);
    if (!added.password[0]) std::snprintf(added.password, sizeof added.password, "%s", handle->list->def_password);
    if (!added.password[0] && handle->list->auto_password &&
        generate_list_password(added.password, sizeof added.password, 0) <= 0) {
        return -1;
    }
    char line[kMemberLineSize];
    format_member_line(line, &added);
    return write_at(handle, -1, line, std::strlen(line)) ? 1 : -1;
}

// 1 written, 0 when there is no such member, -1 on failure. To change an address the record must
// carry its position, because with position 0 the look-up goes by the new address.
int32_t update_member(membership_handle* handle, const member_record* member) {
    if (!good(handle) || !member) return -1;
    int32_t position = member->position;
    // Position 0 belongs to the header line, so no member can have it and it serves as "not
    // known".
    if (position == 0) {
        member_record found{};
        found.size = sizeof found;
        if (!lookup(handle, member->address, &found)) return 0;
        position = found.position;
    }
    char old_line[kMemberLineSize];
    int32_t at;
    if (std::fseek(handle->stream, position, SEEK_SET) != 0 || !read_raw_line(handle->stream, old_line, &at)) {
        std::clearerr(handle->stream);
        return 0;
    }
    member_record old{};
    old.size = sizeof old;
    // Makes sure that a member line begins at the position before anything there is overwritten.
    if (!parse_member_line(old_line, &old)) return 0;
    char line[kMemberLineSize];
    format_member_line(line, member);
    size_t length = std::strlen(line);
    // Postings going from 00000009 to 00000010 keep the length and are written in place. "Ann"
    // becoming "Anna" makes the line longer, so a D goes over the old status letter and the new
    // line is appended; the caller's record then still has the old position and must be read again
    // before another update.
    bool ok = length == std::strlen(old_line)
                  ? write_at(handle, position, line, length)
                  : write_at(handle, position, "D", 1) && write_at(handle, -1, line, length);
    return ok ? 1 : -1;
}

// Rewrites the member with status D instead of taking the line out, so the positions of other
// members stay valid. 1 deleted, 0 when the address is null or not found, -1 on failure.
int32_t delete_member(membership_handle* handle, const char* address) {
    if (!good(handle)) return -1;
    if (!address) return 0;
    member_record found{};
    found.size = sizeof found;
    if (!lookup(handle, address, &found)) return 0;
    found.status = MEMBER_DELETED;
    // found carries its position, so no second look-up is made. Usually just the letter differs
    // and the line is overwritten; if formatting changes its length, the line appended is a D line
    // as well.
    return update_member(handle, &found);
}
