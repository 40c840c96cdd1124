#include "mailcore/engine/text/reflow.h"

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"

namespace {

constexpr alloc_id reflow_buffer_id = 16500;
constexpr int default_width = 74;
constexpr int minimum_width = 20;
constexpr int prefix_limit = 77;

// A growable run of bytes from the tracked heap.
class byte_run {
public:
    explicit byte_run(int capacity) {
        bytes_ = static_cast<unsigned char*>(tracked_malloc(capacity, reflow_buffer_id));
        capacity_ = bytes_ ? capacity : 0;
    }
    ~byte_run() { tracked_free(bytes_); }
    byte_run(const byte_run&) = delete;
    byte_run& operator=(const byte_run&) = delete;

    bool push(unsigned char c) {
        if (count_ == capacity_) {
            int wanted = capacity_ > 0 ? capacity_ * 2 : 64;
            auto grown = static_cast<unsigned char*>(tracked_realloc(bytes_, wanted, reflow_buffer_id));
            if (!grown) return false;
            bytes_ = grown;
            capacity_ = wanted;
        }
        bytes_[count_++] = c;
        return true;
    }
    unsigned char pop() { return bytes_[--count_]; }
    int count() const { return count_; }
    unsigned char operator[](int i) const { return bytes_[i]; }
    void clear() { count_ = 0; }

private:
    unsigned char* bytes_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
};

// Characters read ahead can be handed back and are then read again first.
// The store grows as needed: a line may start with any number of blanks, all
// of which are handed back when they turn out to begin a new paragraph.
class lookahead {
public:
    lookahead(reflow_char_input input, void* context, int capacity)
        : input_(input), context_(context), held_(capacity) {}

    int read() {
        if (held_.count() > 0) return held_.pop();
        return input_(context_);
    }

    // Hands back n characters so that the next reads return them in order.
    void put_back(const unsigned char* chars, int n) {
        for (int i = n - 1; i >= 0; i--) held_.push(chars[i]);
    }
    void put_back(unsigned char c) { held_.push(c); }
    void put_back(const byte_run& run) {
        for (int i = run.count() - 1; i >= 0; i--) held_.push(run[i]);
    }

private:
    reflow_char_input input_;
    void* context_;
    byte_run held_;  // a stack: the last element is read next
};

struct reflow_state {
    reflow_line_output output;
    void* context;
    const char* quotes;
    int width;
    char* line;  // width + 2 bytes and more, see begin_line
    int length = 0;
    unsigned char prefix[prefix_limit + 1];
    int prefix_length = 0;
    int prefix_room = 0;  // prefix characters kept, below the width
    int indent = 0;
    bool first_line = true;

    bool is_quote(int c) const { return c > 0 && quotes && std::strchr(quotes, c); }

    void emit() {
        line[length] = '\0';
        output(context, line);
    }
    void emit_empty() { output(context, ""); }

    void new_paragraph() {
        length = 0;
        prefix_length = 0;
        indent = 0;
        first_line = true;
    }

    void begin_line() {
        if (indent >= width) indent = width / 2;
        if (indent > 0) {
            std::memset(line, ' ', static_cast<size_t>(indent));
            length = indent;
        } else {
            std::memcpy(line, prefix, static_cast<size_t>(prefix_length));
            length = prefix_length;
        }
    }

    void append_joining_blank() {
        if (length > 0 && line[length - 1] != ' ') line[length++] = ' ';
    }
};

bool is_blank_or_tab(int c) { return c == ' ' || c == '\t'; }

enum class step { new_paragraph, line_start, fill, done };

}  // namespace

int reflow_text(void* context, reflow_line_output output, reflow_char_input input,
                const char* quote_chars, int /*reserved*/, int width) {
    if (!output || !input) return 1;
    if (width == 0) width = default_width;
    if (width < minimum_width) width = minimum_width;

    reflow_state s;
    s.output = output;
    s.context = context;
    s.quotes = quote_chars;
    s.width = width;
    // A prefix as wide as the line would leave no room for text, and every
    // wrapped line would carry nothing forward: keep it narrower than that.
    s.prefix_room = width - 1 < prefix_limit ? width - 1 : prefix_limit;
    // The line holds at most width + 1 characters, plus the blank joining two
    // input lines and the character after it.
    s.line = static_cast<char*>(tracked_malloc(width + 4, reflow_buffer_id));
    if (!s.line) return 1;
    lookahead in(input, context, 4 * width);
    byte_run blanks(64);

    int c = 0;
    step next = step::new_paragraph;
    while (next != step::done) {
        switch (next) {
        case step::new_paragraph:
            s.new_paragraph();
            next = step::line_start;
            break;

        case step::line_start:
            c = in.read();
            if (c < 0) {
                next = step::done;
            } else if (c == '\n') {
                s.emit_empty();
                next = step::new_paragraph;
            } else if (is_blank_or_tab(c)) {
                s.indent = 1;
                for (;;) {
                    c = in.read();
                    if (!is_blank_or_tab(c)) break;
                    s.indent++;
                }
                if (c < 0) {
                    next = step::done;
                } else if (c == '\n') {
                    s.emit_empty();
                    next = step::new_paragraph;
                } else {
                    s.begin_line();
                    next = step::fill;
                }
            } else if (s.is_quote(c)) {
                do {
                    if (s.prefix_length < s.prefix_room) {
                        s.prefix[s.prefix_length++] = static_cast<unsigned char>(c);
                    }
                    c = in.read();
                } while (s.is_quote(c) || c == ' ');
                if (c < 0) {
                    next = step::done;
                } else {
                    s.begin_line();
                    next = step::fill;
                }
            } else {
                s.begin_line();
                next = step::fill;
            }
            break;

        case step::fill:
            // c is the character to place next.
            if (c != '\n') {
                s.line[s.length++] = static_cast<char>(c);
                if (s.length <= width) {
                    c = in.read();
                    if (c < 0) {
                        s.emit();
                        next = step::done;
                    }
                    break;
                }
                s.first_line = false;
                int floor = s.indent > s.prefix_length ? s.indent : s.prefix_length;
                int blank = s.length - 1;
                while (blank >= floor && s.line[blank] != ' ') blank--;
                if (blank >= floor) {
                    in.put_back(reinterpret_cast<unsigned char*>(s.line) + blank + 1,
                                s.length - blank - 1);
                    s.length = blank;
                    s.emit();
                    c = in.read();
                    if (c < 0) {
                        next = step::done;
                        break;
                    }
                } else {
                    in.put_back(reinterpret_cast<unsigned char*>(s.line) + width + 1,
                                s.length - width - 1);
                    c = static_cast<unsigned char>(s.line[width]);
                    s.length = width;
                    s.emit();
                }
                s.begin_line();
                break;
            }

            // End of an input line.
            if (s.first_line && s.length < width - 5) {
                s.emit();
                next = step::new_paragraph;
                break;
            }
            if (s.prefix_length > 0) {
                unsigned char seen[prefix_limit + 1];
                int n = 0;
                bool same = true;
                while (n < s.prefix_length) {
                    int d = in.read();
                    if (d < 0) {
                        s.emit();
                        next = step::done;
                        break;
                    }
                    seen[n++] = static_cast<unsigned char>(d);
                    if (d != s.prefix[n - 1]) {
                        same = false;
                        break;
                    }
                }
                if (next == step::done) break;
                if (same) {
                    c = in.read();
                    if (c < 0) {
                        s.emit();
                        next = step::done;
                        break;
                    }
                    if (!s.is_quote(c) && c != ' ' && c != '\n') {
                        s.append_joining_blank();
                        break;  // go on filling with c
                    }
                    seen[n++] = static_cast<unsigned char>(c);
                }
                in.put_back(seen, n);
                s.emit();
                next = step::new_paragraph;
                break;
            }
            c = in.read();
            if (c < 0) {
                s.emit();
                next = step::done;
                break;
            }
            if (s.first_line && c != ' ') {
                s.indent = 0;
                s.first_line = false;
            }
            blanks.clear();
            while (is_blank_or_tab(c)) {
                blanks.push(static_cast<unsigned char>(c));
                c = in.read();
            }
            if (c == '\n') {
                s.emit();
                s.emit_empty();
                next = step::new_paragraph;
                break;
            }
            if (c >= 0 && blanks.count() == s.indent) {
                s.append_joining_blank();
                break;  // go on filling with c
            }
            if (c >= 0) in.put_back(static_cast<unsigned char>(c));
            in.put_back(blanks);
            s.emit();
            next = step::new_paragraph;
            break;

        case step::done:
            break;
        }
    }
    tracked_free(s.line);
    return 1;
}
