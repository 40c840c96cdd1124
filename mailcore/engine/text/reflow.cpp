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

bool is_blank_or_tab(int c) { return c == ' ' || c == '\t'; }

// What to do next; the character to place is kept in the reflower.
enum class step { new_paragraph, line_start, fill, end_of_line, done };

class reflower {
public:
    reflower(void* context, reflow_line_output output, reflow_char_input input,
             const char* quotes, int width)
        : output_(output),
          context_(context),
          quotes_(quotes),
          width_(width),
          // A prefix as wide as the line would leave no room for text, and
          // every wrapped line would carry nothing forward.
          prefix_room_(width - 1 < prefix_limit ? width - 1 : prefix_limit),
          in_(input, context, 4 * width),
          blanks_(64) {
        // At most width + 1 characters, plus the blank joining two input
        // lines and the character after it, plus the NUL.
        line_ = static_cast<char*>(tracked_malloc(width + 4, reflow_buffer_id));
    }
    ~reflower() { tracked_free(line_); }
    reflower(const reflower&) = delete;
    reflower& operator=(const reflower&) = delete;

    void run() {
        if (!line_) return;
        step next = step::new_paragraph;
        while (next != step::done) {
            switch (next) {
            case step::new_paragraph:
                length_ = 0;
                prefix_length_ = 0;
                indent_ = 0;
                first_line_ = true;
                next = step::line_start;
                break;
            case step::line_start:
                next = line_start();
                break;
            case step::fill:
                next = fill();
                break;
            case step::end_of_line:
                next = prefix_length_ > 0 ? end_of_quoted_line() : end_of_plain_line();
                break;
            case step::done:
                break;
            }
        }
    }

private:
    bool is_quote(int c) const { return c > 0 && quotes_ && std::strchr(quotes_, c); }

    void emit() {
        line_[length_] = '\0';
        output_(context_, line_);
    }
    void emit_empty() { output_(context_, ""); }

    // Starts an output line with the paragraph's indentation or prefix.
    step begin_line() {
        if (indent_ >= width_) indent_ = width_ / 2;
        if (indent_ > 0) {
            std::memset(line_, ' ', static_cast<size_t>(indent_));
            length_ = indent_;
        } else {
            std::memcpy(line_, prefix_, static_cast<size_t>(prefix_length_));
            length_ = prefix_length_;
        }
        return step::fill;
    }

    void append_joining_blank() {
        if (length_ > 0 && line_[length_ - 1] != ' ') line_[length_++] = ' ';
    }

    // The first characters of a paragraph: indentation or a quote prefix.
    step line_start() {
        c_ = in_.read();
        if (c_ < 0) return step::done;
        if (c_ == '\n') {
            emit_empty();
            return step::new_paragraph;
        }
        if (is_blank_or_tab(c_)) {
            for (indent_ = 1;; indent_++) {
                c_ = in_.read();
                if (!is_blank_or_tab(c_)) break;
            }
            if (c_ < 0) return step::done;
            if (c_ == '\n') {
                emit_empty();
                return step::new_paragraph;
            }
            return begin_line();
        }
        if (is_quote(c_)) {
            do {
                if (prefix_length_ < prefix_room_) prefix_[prefix_length_++] = static_cast<unsigned char>(c_);
                c_ = in_.read();
            } while (is_quote(c_) || c_ == ' ');
            if (c_ < 0) return step::done;
        }
        return begin_line();
    }

    // Places the current character; wraps when the line overflows.
    step fill() {
        if (c_ == '\n') return step::end_of_line;
        line_[length_++] = static_cast<char>(c_);
        if (length_ <= width_) {
            c_ = in_.read();
            if (c_ < 0) {
                emit();
                return step::done;
            }
            return step::fill;
        }
        first_line_ = false;
        int floor = indent_ > prefix_length_ ? indent_ : prefix_length_;
        int blank = length_ - 1;
        while (blank >= floor && line_[blank] != ' ') blank--;
        auto bytes = reinterpret_cast<unsigned char*>(line_);
        if (blank >= floor) {
            in_.put_back(bytes + blank + 1, length_ - blank - 1);
            length_ = blank;
            emit();
            c_ = in_.read();
            if (c_ < 0) return step::done;
        } else {
            // No blank to break at: cut the word, the next line goes on with it.
            in_.put_back(bytes + width_ + 1, length_ - width_ - 1);
            c_ = bytes[width_];
            length_ = width_;
            emit();
        }
        return begin_line();
    }

    // A line feed in a quoted paragraph: it goes on when the next line has
    // the same prefix followed by text.
    step end_of_quoted_line() {
        if (first_line_ && length_ < width_ - 5) {
            emit();
            return step::new_paragraph;
        }
        unsigned char seen[prefix_limit + 1];
        int n = 0;
        while (n < prefix_length_) {
            int d = in_.read();
            if (d < 0) {
                emit();
                return step::done;
            }
            seen[n++] = static_cast<unsigned char>(d);
            if (d != prefix_[n - 1]) break;
        }
        if (n == prefix_length_ && seen[n - 1] == prefix_[n - 1]) {
            c_ = in_.read();
            if (c_ < 0) {
                emit();
                return step::done;
            }
            if (!is_quote(c_) && c_ != ' ' && c_ != '\n') {
                append_joining_blank();
                return step::fill;
            }
            seen[n++] = static_cast<unsigned char>(c_);
        }
        in_.put_back(seen, n);
        emit();
        return step::new_paragraph;
    }

    // A line feed in a plain paragraph: it goes on when the next line is
    // indented as this one (a first line may be indented on its own).
    step end_of_plain_line() {
        if (first_line_ && length_ < width_ - 5) {
            emit();
            return step::new_paragraph;
        }
        c_ = in_.read();
        if (c_ < 0) {
            emit();
            return step::done;
        }
        if (first_line_ && c_ != ' ') {
            indent_ = 0;
            first_line_ = false;
        }
        blanks_.clear();
        while (is_blank_or_tab(c_)) {
            blanks_.push(static_cast<unsigned char>(c_));
            c_ = in_.read();
        }
        if (c_ == '\n') {
            emit();
            emit_empty();
            return step::new_paragraph;
        }
        if (c_ >= 0 && blanks_.count() == indent_) {
            append_joining_blank();
            return step::fill;
        }
        if (c_ >= 0) in_.put_back(static_cast<unsigned char>(c_));
        in_.put_back(blanks_);
        emit();
        return step::new_paragraph;
    }

    reflow_line_output output_;
    void* context_;
    const char* quotes_;
    const int width_;
    const int prefix_room_;
    lookahead in_;
    byte_run blanks_;
    char* line_ = nullptr;
    int length_ = 0;
    int c_ = 0;  // the character to place next
    unsigned char prefix_[prefix_limit + 1];
    int prefix_length_ = 0;
    int indent_ = 0;
    bool first_line_ = true;
};

}  // namespace

int reflow_text(void* context, reflow_line_output output, reflow_char_input input,
                const char* quote_chars, int /*reserved*/, int width) {
    if (!output || !input) return 1;
    if (width == 0) width = default_width;
    if (width < minimum_width) width = minimum_width;
    reflower(context, output, input, quote_chars, width).run();
    return 1;
}
