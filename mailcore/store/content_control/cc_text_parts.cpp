/*
 * Splits a message file into decoded copies of its text, ready for the rule scan. A walker reads
 * the stream line by line, keeps a stack of open multipart boundaries and reads an entity header
 * after each opening boundary line. Body lines of a TEXT entity pass through a decoder into a
 * part_sink, which fills the newest element of the caller's vector, in memory or in a temporary
 * file. A sink is closed before its copy is stripped of HTML and measured. The caller later passes
 * the vector to delete_cc_text_parts, which removes the temporary files.
 */
#include "mailcore/store/content_control/cc_text_parts.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "mailcore/engine/files/temp_names.h"
#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/store/content_control/cc_stream.h"
#include "mailcore/store/mime/boundary.h"

namespace {

constexpr size_t kMaxDepth = 32;
constexpr size_t kMaxParts = 256;
// A decoded part larger than this is kept in a temporary file instead.
constexpr size_t kMemoryLimit = 1u << 20;

enum class coding { plain, base64, quoted_printable };

// What the walk keeps of one header. Without a Content-Type it stays TEXT/PLAIN, as read_entity
// sets it, and an unknown transfer coding counts as plain.
struct entity {
    std::string type;     // main type, upper case
    std::string subtype;  // upper case
    // Keeps the letter case of the header, unlike type and subtype; empty when there is no such
    // parameter.
    std::string boundary;
    coding transfer = coding::plain;
};

// Lines longer than this come back in pieces, so that a message of one
// endless line costs no more memory than any other.
constexpr size_t kPieceLimit = 65536;

bool read_line(cc_stream& in, std::string& line) { return in.read_piece(line, kPieceLimit, nullptr); }

// Replaces byte for byte, so the length stays the same and parameter can use a position found in
// the folded text on the original.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

// The parameter's value from a Content-Type value, quotes removed.
std::string parameter(const std::string& value, const char* name) {
    // Only the search uses the folded copy, so name must be given in upper case; the value is cut
    // from the original, and boundary="aB1" gives aB1.
    std::string folded = upper(value);
    std::string wanted = std::string(name) + "=";
    for (size_t at = folded.find(wanted); at != std::string::npos; at = folded.find(wanted, at + 1)) {
        // The name must begin the text or follow a separator, so a longer name that ends in it,
        // such as XBOUNDARY=, is passed over.
        if (at > 0 && !std::strchr("; \t", folded[at - 1])) continue;
        size_t start = at + wanted.size();
        if (start < value.size() && value[start] == '"') {
            size_t end = value.find('"', start + 1);
            return value.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        }
        size_t end = value.find_first_of("; \t", start);
        return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return "";
}

// An entity's header up to its empty line (continuation lines joined).
entity read_entity(cc_stream& in, bool* ended) {
    entity e;
    e.type = "TEXT";
    e.subtype = "PLAIN";
    std::string line, current;
    auto take = [&](const std::string& header) {
        size_t colon = header.find(':');
        if (colon == std::string::npos) return;
        std::string name = upper(trimmed(header.substr(0, colon)));
        std::string value = trimmed(header.substr(colon + 1));
        if (name == "CONTENT-TYPE") {
            std::string type = upper(trimmed(value.substr(0, value.find(';'))));
            size_t slash = type.find('/');
            e.type = trimmed(type.substr(0, slash));
            e.subtype = slash == std::string::npos ? "" : trimmed(type.substr(slash + 1));
            e.boundary = parameter(value, "BOUNDARY");
        } else if (name == "CONTENT-TRANSFER-ENCODING") {
            std::string coding_name = upper(value);
            if (coding_name.find("BASE64") != std::string::npos) e.transfer = coding::base64;
            else if (coding_name.find("QUOTED-PRINTABLE") != std::string::npos) e.transfer = coding::quoted_printable;
        }
    };
    *ended = true;
    while (read_line(in, line)) {
        // The reader has already removed CR and LF, so the blank line is empty here. If the input
        // stops before one, ended stays true and the walker looks for no body.
        if (line.empty()) {
            *ended = false;
            break;
        }
        if ((line[0] == ' ' || line[0] == '\t') && !current.empty()) {
            // Bounds a field with endless continuation lines: once it has reached 8192 characters,
            // further lines are dropped.
            if (current.size() < 8192) current += line;
            continue;
        }
        // A field is complete only when the next one starts, which is why the last one is taken
        // after the loop. The first call passes an empty string, which has no colon and is
        // ignored.
        take(current);
        current = line;
    }
    take(current);
    return e;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where a part's decoded text goes: memory, and a temporary file once it
// grows past kMemoryLimit.
class part_sink {
public:
    explicit part_sink(cc_text_part* part) : part_(part) {}
    ~part_sink() { close(); }

    void write(const std::string& data) {
        if (!part_) return;
        if (file_) {
            std::fwrite(data.data(), 1, data.size(), file_);
            return;
        }
        part_->text += data;
        // The text that crosses the limit is already stored, so spill writes out everything so far
        // and later writes go straight to the file.
        if (part_->text.size() > kMemoryLimit) spill();
    }

    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

private:
    void spill() {
        char path[MAX_PATH];
        if (!make_temp_file_name(path, sizeof path) || !(file_ = std::fopen(path, "wb"))) {
            part_ = nullptr;  // the rest of this part goes unscanned rather than unbounded
            return;
        }
        part_->path = path;
        std::fwrite(part_->text.data(), 1, part_->text.size(), file_);
        part_->text.clear();
        // Clearing alone would keep the capacity of more than 1 MB; this asks for it to be given
        // back.
        part_->text.shrink_to_fit();
    }

    // Not owned. It points into the walker's vector, so the sink must be gone before that vector
    // grows.
    cc_text_part* part_;
    FILE* file_ = nullptr;
};

// Decodes one body line into the sink, as its transfer coding says.
class decoder {
public:
    decoder(part_sink* out, coding transfer) : out_(out), transfer_(transfer) {}

    void line(const std::string& text) {
        decoded_.clear();
        decode(text);
        if (!decoded_.empty() && out_) out_->write(decoded_);
    }

private:
    void put(int c) { decoded_.push_back(static_cast<char>(c)); }

    void decode(const std::string& text) {
        switch (transfer_) {
        case coding::plain:
            decoded_ += text;
            // The reader took the line end off; without a new one, words of neighbouring lines
            // would run together.
            decoded_ += "\r\n";
            break;
        case coding::quoted_printable: {
            // Blanks at the line's end are dropped before the test for a final "=", which marks a
            // soft break: the next line then continues this one without a CR LF.
            size_t end = text.find_last_not_of(" \t");
            std::string t = end == std::string::npos ? "" : text.substr(0, end + 1);
            bool soft = !t.empty() && t.back() == '=';
            if (soft) t.pop_back();
            for (size_t i = 0; i < t.size(); ++i) {
                int high, low;
                // "=41" gives 4 * 16 + 1 = 65, the letter A. An "=" without two hex digits after
                // it is kept as it stands.
                if (t[i] == '=' && i + 2 < t.size() && (high = hex_value(t[i + 1])) >= 0 &&
                    (low = hex_value(t[i + 2])) >= 0) {
                    put(high * 16 + low);
                    i += 2;
                } else {
                    put(static_cast<unsigned char>(t[i]));
                }
            }
            if (!soft) decoded_ += "\r\n";
            break;
        }
        case coding::base64:
            for (unsigned char c : text) {
                int v = c >= 'A' && c <= 'Z' ? c - 'A'
                        : c >= 'a' && c <= 'z' ? c - 'a' + 26
                        : c >= '0' && c <= '9' ? c - '0' + 52
                        : c == '+' ? 62
                        : c == '/' ? 63
                                   : -1;
                // Padding, blanks and other characters outside the alphabet are skipped and add no
                // bits.
                if (v < 0) continue;
                bits_ = (bits_ << 6) | static_cast<uint32_t>(v);
                count_ += 6;
                // For "TW" the values 19 and 22 make 12 bits, 1238; shifting right by 4 gives 77,
                // the letter M, and 4 bits wait for the next character.
                if (count_ >= 8) {
                    count_ -= 8;
                    put(static_cast<int>((bits_ >> count_) & 0xFF));
                }
            }
            break;
        }
    }

    part_sink* out_;
    coding transfer_;
    std::string decoded_;
    // Carried from line to line, as a group of four characters may be split between lines. Each
    // entity gets its own decoder and so starts with no bits left over.
    uint32_t bits_ = 0;
    int count_ = 0;
};

class walker {
public:
    walker(cc_stream& in, std::vector<cc_text_part>& parts) : in_(in), parts_(parts) {}

    void run() {
        bool ended = false;
        entity top = read_entity(in_, &ended);
        if (!ended) body(top);
        close_output();
    }

private:
    // The boundary the line is, innermost first: its depth in the stack and
    // whether it closes; -1 when it is none.
    int boundary_of(const std::string& line, bool* closing) const {
        if (line.size() < 2 || line[0] != '-' || line[1] != '-') return -1;
        // Searching from the top lets the inner multipart win when two open ones use the same
        // boundary.
        for (size_t i = stack_.size(); i-- > 0;) {
            int m = match_boundary_line(stack_[i].c_str(), line.c_str());
            if (m != BOUNDARY_NONE) {
                *closing = m == BOUNDARY_CLOSING;
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // An entity's body, then every entity after it: the parts are read in
    // one loop over the stack of open boundaries, without recursion.
    void body(entity e) {
        for (;;) {
            int hit = -1;
            bool closing = false;
            std::string line;
            // A multipart without a boundary, or one nested beyond the limit, is not opened; like
            // any other non-text entity it is skipped up to the next boundary of an enclosing
            // multipart.
            if (e.type == "MULTIPART" && !e.boundary.empty() && stack_.size() < kMaxDepth) {
                stack_.push_back(e.boundary);
                hit = next_boundary(&closing);  // past the preamble
            } else if (e.type == "TEXT") {
                part_sink* out = output(e.subtype == "HTML");
                decoder d(out, e.transfer);
                // At the end of the input read_line fails and hit is still -1, which ends the walk
                // below. The boundary line itself is never decoded.
                while (read_line(in_, line) && (hit = boundary_of(line, &closing)) < 0) {
                    if (out) d.line(line);
                }
            } else {
                hit = next_boundary(&closing);
            }
            // A closing line ends its multipart (and any left open inside
            // it); the text after it runs to the next boundary line.
            for (;;) {
                if (hit < 0) return;
                if (!closing) break;
                // With A and B open, a closing line of B has hit 1 and leaves only A; a closing
                // line of A has hit 0, empties the stack and ends the walk.
                stack_.resize(hit);
                if (stack_.empty()) return;
                hit = next_boundary(&closing);
            }
            // Keeps the boundary that was hit and drops those opened inside it, so a multipart
            // that was never closed ends at its parent's next boundary.
            stack_.resize(hit + 1);
            bool ended = false;
            e = read_entity(in_, &ended);
            if (ended) return;
        }
    }

    int next_boundary(bool* closing) {
        std::string line;
        while (read_line(in_, line)) {
            int hit = boundary_of(line, closing);
            if (hit >= 0) return hit;
        }
        return -1;
    }

    part_sink* output(bool html) {
        // At the limit the open sink is reused, and its part keeps the html flag it was created
        // with.
        if (sink_ && parts_.size() >= kMaxParts) return sink_.get();
        // Must come before emplace_back, which may move the elements the old sink points into and
        // changes which part is last.
        close_output();
        parts_.emplace_back();
        parts_.back().html = html;
        sink_ = std::make_unique<part_sink>(&parts_.back());
        return sink_.get();
    }

    void close_output() {
        if (!sink_) return;
        // Closes the temporary file first, so that its last buffered bytes are on disk before it
        // is read, replaced or measured by path.
        sink_.reset();
        cc_text_part& part = parts_.back();
        if (part.path.empty()) {
            if (part.html) {
                std::string stripped;
                strip_html_text(part.text, stripped, &part.comments, &part.findings);
                part.text.swap(stripped);
            }
            part.bytes = static_cast<long long>(part.text.size());
            return;
        }
        if (part.html) {
            std::string stripped = part.path + ".H";
            if (strip_html_for_scan(stripped.c_str(), part.path.c_str(), &part.comments, &part.findings)) {
                // The stripped copy takes over the original's name, so part.path stays valid and
                // there is one file to delete. If stripping fails, the unstripped copy is kept.
                MoveFileExA(stripped.c_str(), part.path.c_str(), MOVEFILE_REPLACE_EXISTING);
            } else {
                DeleteFileA(stripped.c_str());
            }
        }
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(part.path.c_str(), GetFileExInfoStandard, &data))
            part.bytes = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    cc_stream& in_;
    std::vector<cc_text_part>& parts_;
    std::vector<std::string> stack_;
    std::unique_ptr<part_sink> sink_;
};

}  // namespace

bool extract_cc_text_parts(const char* message_path, std::vector<cc_text_part>& parts) {
    FILE* in = std::fopen(message_path, "rb");
    if (!in) return false;
    // The stream borrows the file and does not close it. The walker is a temporary that is gone
    // before the fclose below.
    cc_stream stream(in);
    walker(stream, parts).run();
    std::fclose(in);
    return true;
}

void delete_cc_text_parts(std::vector<cc_text_part>& parts) {
    // Parts held in memory have an empty path and need no file deleted.
    for (const cc_text_part& part : parts)
        if (!part.path.empty()) DeleteFileA(part.path.c_str());
    parts.clear();
}
