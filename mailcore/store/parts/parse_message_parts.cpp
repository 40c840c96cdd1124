// One pass over a message file that lists its MIME parts at every depth and
// numbers them like IMAP body sections.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/store/mime/boundary.h"
#include "mailcore/store/parts/message_parts.h"

namespace {

constexpr alloc_id kPartId = 2630;
// Enough for any boundary line: a boundary comes from one header line, which
// keeps as many characters; longer lines are counted, not kept.
constexpr int kLineKept = 1024;

bool is_message_rfc822(const message_part& part) { return part.type == PART_MESSAGE && part.subtype == PART_RFC822; }

class part_scanner {
public:
    part_scanner(msgfile_handle handle, list_header* parts) : handle_(handle), parts_(parts) {}

    // 1 at the end of the file, 0 when the nesting is too deep.
    int run() {
        start_record(0);
        current_.sequence = 0;
        for (;;) {
            line_start_ = msgfile_tell(handle_);
            if (have_current_ && in_header_) {
                uint32_t length = 0;
                int lines = read_unfolded_header_line(handle_, line_, kLineKept, &length);
                if (lines == 0) break;
                uint32_t bytes = length + 2u * static_cast<uint32_t>(lines);
                count_in_containers(static_cast<uint32_t>(lines), bytes);
                if (length == 0) {
                    current_.header_lines += static_cast<uint32_t>(lines);
                    if (!end_header(msgfile_tell(handle_))) return 0;
                    continue;
                }
                if (check_boundary()) continue;
                if (!is_header_line(line_)) {
                    // Text that is no header field ends the header without an
                    // empty line and is the first line of the body.
                    if (!end_header(line_start_)) return 0;
                    if (!check_boundary()) take_body_line(static_cast<uint32_t>(lines), bytes, true);
                    continue;
                }
                current_.header_lines += static_cast<uint32_t>(lines);
                parse_part_header_line(line_, &current_, &current_boundary_);
                continue;
            }
            uint32_t length = 0;
            bool line_feed = false;
            if (!read_body_line(&length, &line_feed)) break;
            uint32_t bytes = length + (line_feed ? 2u : 0u);
            count_in_containers(1, bytes);
            if (check_boundary()) continue;
            take_body_line(1, bytes, line_feed);
        }
        line_start_ = msgfile_tell(handle_);
        if (have_current_) finish_current(nearest_multipart() != nullptr && last_line_feed_);
        close_containers(0);
        return 1;
    }

private:
    // A line of the body of the current part, or of the preamble or
    // epilogue of the innermost multipart.
    void take_body_line(uint32_t lines, uint32_t bytes, bool line_feed) {
        if (have_current_) {
            if (in_header_) {
                // The header of an embedded message ended without a field:
                // the line is its first body line.
                current_.start = static_cast<uint32_t>(line_start_);
                current_.header_bytes = 0;
                in_header_ = false;
            }
            current_.body_lines += lines;
            current_.body_bytes += bytes;
            last_line_feed_ = line_feed;
        } else if (depth_ > 0 && !separator_seen_[depth_ - 1]) {
            preamble_lines_[depth_ - 1] += lines;
            preamble_bytes_[depth_ - 1] += bytes;
        }
    }

    // A header field: "From " (the mailbox separator), a continuation, or a
    // name of printable characters without blanks before a colon.
    static bool is_header_line(const char* line) {
        if (strncmp(line, "From ", 5) == 0 || line[0] == ' ' || line[0] == '\t') return true;
        const char* at = line;
        while (*at > ' ' && *at < 127 && *at != ':') ++at;
        return *at == ':';
    }

    // Closes the containers at depth and deeper. A multipart in which no
    // boundary ever started a part cannot be split: it becomes a part of
    // its own whose body is its preamble.
    void close_containers(int depth) {
        for (int i = depth_ - 1; i >= depth; --i) {
            message_part* container = open_[i];
            if (container->type == PART_MULTIPART && !separator_seen_[i]) {
                container->type = PART_TEXT;
                container->subtype = PART_PLAIN;
                container->body_bytes = preamble_bytes_[i];
                container->body_lines = preamble_lines_[i];
            }
        }
        if (depth < depth_) depth_ = depth;
    }

    void start_record(int level) {
        current_ = message_part{};
        current_.level = level;
        current_.sequence = next_sequence_++;
        current_.start = static_cast<uint32_t>(msgfile_tell(handle_));
        current_boundary_.clear();
        have_current_ = true;
        in_header_ = true;
    }

    void count_in_containers(uint32_t lines, uint32_t bytes) {
        for (int i = 0; i < depth_; ++i) {
            open_[i]->body_lines += lines;
            open_[i]->body_bytes += bytes;
        }
    }

    // One line of at most kLineKept-1 kept characters; false at the end.
    bool read_body_line(uint32_t* length, bool* line_feed) {
        int stored = 0;
        uint32_t read = 0;
        int c;
        *line_feed = false;
        while ((c = msgfile_getc(handle_)) != -1) {
            if (c == '\n') {
                *line_feed = true;
                break;
            }
            ++read;
            if (stored < kLineKept - 1) line_[stored++] = static_cast<char>(c);
        }
        line_[stored] = '\0';
        *length = read;
        return read > 0 || *line_feed;
    }

    const message_part* nearest_multipart() const {
        for (int i = depth_ - 1; i >= 0; --i)
            if (open_[i]->type == PART_MULTIPART) return open_[i];
        return nullptr;
    }

    bool end_header(int32_t header_end) {
        current_.header_bytes = static_cast<uint32_t>(header_end) - current_.start;
        // In a digest a part without a type is a message.
        const message_part* multipart = nearest_multipart();
        if (!current_.type_name[0] && current_.level > 0 && open_[depth_ - 1]->type != PART_MESSAGE && multipart &&
            multipart->subtype == PART_DIGEST) {
            current_.type = PART_MESSAGE;
            current_.subtype = PART_RFC822;
            lstrcpynA(current_.type_name, "MESSAGE", sizeof current_.type_name);
            lstrcpynA(current_.subtype_name, "RFC822", sizeof current_.subtype_name);
        }
        // A multipart without a boundary cannot be split: its body is text.
        if (current_.type == PART_MULTIPART && !current_.boundary[0]) {
            current_.type = PART_TEXT;
            current_.subtype = PART_PLAIN;
        }
        if (!is_container_part(current_)) {
            in_header_ = false;
            return true;
        }
        if (depth_ + 1 >= kMaxPartLevels) return false;
        list_node* node = dlist_append(parts_, &current_, kPartId);
        if (!node) return false;
        separator_seen_[depth_] = false;
        preamble_bytes_[depth_] = 0;
        preamble_lines_[depth_] = 0;
        // Matched in full: the record keeps only the start of a long one.
        boundary_[depth_] = current_.type == PART_MULTIPART ? current_boundary_ : std::string();
        open_[depth_++] = part_of(parts_, node);
        if (current_.type == PART_MULTIPART) {
            // The preamble is no part: wait for the first boundary.
            have_current_ = false;
            in_header_ = false;
        } else {
            start_record(depth_);
        }
        return true;
    }

    // Tests the line just read against the boundaries of the open
    // multiparts. A part whose own multipart never closes still ends at a
    // boundary of an outer one, and an outer boundary wins over an inner
    // multipart that (wrongly) reuses it.
    bool check_boundary() {
        if (line_[0] != '-' || line_[1] != '-') return false;
        for (int i = 0; i < depth_; ++i) {
            if (open_[i]->type != PART_MULTIPART) continue;
            int match = match_boundary_line(boundary_[i].c_str(), line_);
            if (match == BOUNDARY_NONE) continue;
            if (have_current_) finish_current(true);
            close_containers(i + 1);
            if (match == BOUNDARY_SEPARATOR) {
                separator_seen_[i] = true;
                start_record(i + 1);
            } else {
                close_containers(i);
                // A message whose body was this multipart is complete too.
                while (depth_ > 0 && open_[depth_ - 1]->type == PART_MESSAGE) --depth_;
                have_current_ = false;
                in_header_ = false;
            }
            return true;
        }
        return false;
    }

    void finish_current(bool at_boundary) {
        have_current_ = false;
        if (in_header_) {
            current_.header_bytes = static_cast<uint32_t>(line_start_) - current_.start;
            // A header cut short holds no part of a message or multipart.
            if (is_container_part(current_)) {
                current_.type = PART_TEXT;
                current_.subtype = PART_PLAIN;
            }
        } else if (at_boundary && current_.body_lines > 0 && current_.body_bytes >= 2) {
            // The line break before a boundary line belongs to the boundary.
            current_.body_bytes -= 2;
        }
        // Nothing between two boundaries (no header field, no body) is no part.
        bool has_field = current_.header_lines > (in_header_ ? 0u : 1u);
        if (current_.level > 0 && !has_field && current_.body_bytes == 0) return;
        dlist_append(parts_, &current_, kPartId);
    }

    msgfile_handle handle_;
    list_header* parts_;
    message_part current_{};
    bool have_current_ = false;
    bool in_header_ = false;
    std::string current_boundary_;  // of the current record's header, whole
    message_part* open_[kMaxPartLevels] = {};
    std::string boundary_[kMaxPartLevels];
    bool separator_seen_[kMaxPartLevels] = {};
    uint32_t preamble_bytes_[kMaxPartLevels] = {};
    uint32_t preamble_lines_[kMaxPartLevels] = {};
    bool last_line_feed_ = false;
    int depth_ = 0;
    int32_t next_sequence_ = 0;
    int32_t line_start_ = 0;
    char line_[kLineKept];
};

void number_sections(list_header* parts) {
    std::vector<message_part*> list;
    for (list_node* node = parts->first; node; node = node->next) list.push_back(part_of(parts, node));
    for (message_part* part : list) {
        part->section_depth = part->level;
        part->section[0] = '\0';
    }
    // The multipart that is a message's body has no number of its own: its
    // parts are numbered under the message.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        message_part* body = list[i + 1];
        if (!is_message_rfc822(*list[i]) || body->type != PART_MULTIPART || body->level != list[i]->level + 1) continue;
        int32_t depth = body->section_depth;
        body->section_depth = -1;
        for (size_t j = i + 2; j < list.size() && list[j]->level > body->level; ++j)
            if (list[j]->section_depth > depth) --list[j]->section_depth;
    }
    if (!list.empty() && list[0]->level == 0) {
        if (list[0]->type == PART_MULTIPART) {
            list[0]->section_depth = -1;
        } else if (is_message_rfc822(*list[0])) {
            for (message_part* part : list)
                if (part->section_depth != -1) ++part->section_depth;
        }
    }
    int32_t counter[kMaxPartLevels + 2] = {};
    int32_t previous = -1;
    for (message_part* part : list) {
        int32_t depth = part->section_depth;
        if (depth < 0 || depth > kMaxPartLevels) continue;
        counter[depth] = previous < depth ? 1 : counter[depth] + 1;
        previous = depth;
        char* out = part->section;
        size_t room = sizeof part->section;
        if (depth == 0) {
            std::snprintf(out, room, "%ld", static_cast<long>(counter[0]));
            continue;
        }
        size_t used = 0;
        for (int32_t d = 1; d <= depth && used < room; ++d) {
            int n = std::snprintf(out + used, room - used, d == 1 ? "%ld" : ".%ld", static_cast<long>(counter[d]));
            if (n < 0) break;
            used += static_cast<size_t>(n);
        }
    }
}

void fill_defaults(list_header* parts) {
    for (list_node* node = parts->first; node; node = node->next) {
        message_part* part = part_of(parts, node);
        if (part->type != PART_TEXT) continue;
        if (!part->type_name[0]) lstrcpynA(part->type_name, "TEXT", sizeof part->type_name);
        if (!part->subtype_name[0]) lstrcpynA(part->subtype_name, "PLAIN", sizeof part->subtype_name);
    }
}

}  // namespace

std::string multipart_boundary(msgfile_handle handle, const message_part& multipart) {
    size_t kept = strnlen(multipart.boundary, sizeof multipart.boundary);
    if (kept < sizeof multipart.boundary - 1) return std::string(multipart.boundary, kept);
    // Cut to fit the record: the header has it whole.
    int32_t position = msgfile_tell(handle);
    std::string boundary;
    if (msgfile_seek(handle, static_cast<int32_t>(multipart.start))) {
        std::vector<char> line(kLineKept);
        message_part scratch{};
        uint32_t length = 0;
        const int32_t end = static_cast<int32_t>(multipart.start + multipart.header_bytes);
        while (msgfile_tell(handle) < end && read_unfolded_header_line(handle, line.data(), kLineKept, &length) > 0 &&
               length > 0)
            parse_part_header_line(line.data(), &scratch, &boundary);
    }
    msgfile_seek(handle, position);
    return boundary;
}

bool is_container_part(const message_part& part) { return part.type == PART_MULTIPART || is_message_rfc822(part); }

int parse_message_parts(msgfile_handle handle, list_header* parts) {
    if (!parts) return 0;
    dlist_init(parts, sizeof(message_part), LIST_COPY_BLOCK, 0);
    if (handle <= 0) return 0;
    part_scanner scanner(handle, parts);
    int result = scanner.run();
    number_sections(parts);
    fill_defaults(parts);
    return result;
}
