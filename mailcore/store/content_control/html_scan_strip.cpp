// HTML reduced for scanning: the text without its markup (images and links
// kept as tags, so rules can see where they point), entities resolved, and
// what the HTML tests ask about counted: comments, frames, remote images.
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/store/content_control/cc_stream.h"

namespace {

constexpr size_t kTagNameLimit = 510;
constexpr size_t kEntityLimit = 15;

class html_stripper {
public:
    html_stripper(cc_stream& in, FILE* out) : in_(in), out_(out) {}

    void run() {
        int c;
        while ((c = get()) != EOF) {
            if (c == '<') {
                tag();
            } else if (c == '&') {
                entity();
            } else {
                put(c, out_);
            }
        }
    }

    // The output is written in blocks; this writes the rest.
    void flush() {
        if (!out_) return;  // the text is the result
        if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), out_);
        text_.clear();
    }

    std::string text_;

    int32_t comments = 0;
    uint32_t findings = 0;

private:
    void put(int c, FILE*) {
        text_.push_back(static_cast<char>(c));
        if (text_.size() >= 16384) flush();
    }

    int get() {
        if (pushed_ != EOF) {
            int c = pushed_;
            pushed_ = EOF;
            return c;
        }
        return in_.get();
    }

    // After "<": the name up to ">", a blank, a tab, CR or LF.
    void tag() {
        std::string name;
        int c;
        while ((c = get()) != EOF && c != '>' && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            if (name.size() < kTagNameLimit) name.push_back(static_cast<char>(c));
        }
        bool image = compare_text_nocase(name.c_str(), "IMG") == 0;
        bool link = compare_text_nocase(name.c_str(), "A") == 0;
        if (image || link) {
            text_ += '<';
            text_ += name;
            if (c == EOF) return;
            put(c, out_);
            if (c == '>') return;  // ended right after its name
            std::string rest;
            while ((c = get()) != EOF) {
                put(c, out_);
                if (c == '>') break;
                rest.push_back(static_cast<char>(c));
            }
            if (image) note_image(rest);
            return;
        }
        if (compare_text_nocase(name.c_str(), "IFRAME") == 0) findings |= CC_HTML_IFRAME;
        if (!name.empty() && name[0] == '!') ++comments;
        // The tag is dropped through its ">".
        while (c != EOF && c != '>') c = get();
    }

    void note_image(const std::string& attributes) {
        // Words split at blanks, "=", ">", tabs and line ends: the one after
        // SRC is where the image comes from.
        std::vector<std::string> words;
        std::string word;
        for (char ch : attributes) {
            if (std::strchr(" =>\t\r\n", ch)) {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word.push_back(ch);
            }
        }
        if (!word.empty()) words.push_back(word);
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            if (compare_text_nocase(words[i].c_str(), "SRC") != 0) continue;
            std::string source = words[i + 1];
            if (!source.empty() && (source[0] == '"' || source[0] == '\'')) source.erase(0, 1);
            if (starts_with_nocase(source.c_str(), "HTTP:") || starts_with_nocase(source.c_str(), "FTP:")) {
                if (findings & CC_HTML_REMOTE_IMAGE) findings |= CC_HTML_REMOTE_IMAGES;
                findings |= CC_HTML_REMOTE_IMAGE;
            }
            break;
        }
    }

    // After "&": a numeric entity below 256 gives its character, "amp" and
    // "nbsp" give "&" and a blank, other names nothing.
    void entity() {
        std::string text;
        int c;
        while ((c = get()) != EOF) {
            if (c == ';') {
                resolve(text);
                return;
            }
            bool part = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
            if (!part || text.size() >= kEntityLimit) {
                // The entity ends here and is dropped with this character;
                // a "<" still opens a tag.
                if (c == '<') tag();
                return;
            }
            text.push_back(static_cast<char>(c));
        }
    }

    void resolve(const std::string& text) {
        if (!text.empty() && text[0] == '#') {
            long value = 0;
            bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
            const char* digits = text.c_str() + (hex ? 2 : 1);
            char* end = nullptr;
            value = std::strtol(digits, &end, hex ? 16 : 10);
            if (end != digits && !*end && value > 0 && value < 256) put(static_cast<int>(value), out_);
            return;
        }
        if (text == "amp") put('&', out_);
        if (text == "nbsp") put(' ', out_);
    }

    cc_stream& in_;
    FILE* out_;
    int pushed_ = EOF;
};

}  // namespace

int strip_html_for_scan(const char* output_path, const char* input_path, int32_t* comment_count,
                        uint32_t* findings) {
    FILE* in = std::fopen(input_path, "rb");
    if (!in) return 0;
    FILE* out = std::fopen(output_path, "wb");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    cc_stream stream(in);
    html_stripper stripper(stream, out);
    stripper.run();
    stripper.flush();
    std::fclose(in);
    bool written = std::fclose(out) == 0;
    if (comment_count) *comment_count = stripper.comments;
    if (findings) *findings = stripper.findings;
    return written ? 1 : 0;
}

void strip_html_text(const std::string& html, std::string& text, int32_t* comment_count, uint32_t* findings) {
    cc_stream stream(html);
    html_stripper stripper(stream, nullptr);
    stripper.run();
    text.swap(stripper.text_);
    if (comment_count) *comment_count = stripper.comments;
    if (findings) *findings = stripper.findings;
}
