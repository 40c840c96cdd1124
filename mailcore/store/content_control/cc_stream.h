// Reading a message file byte by byte through a block buffer of its own:
// the run-time library's per-character calls take a lock each, which costs
// more than the scanning itself on a large message.
#pragma once

#include <cstdio>
#include <string>

class cc_stream {
public:
    explicit cc_stream(FILE* file) : file_(file) {}

    int get() {
        if (at_ == filled_ && !fill()) return EOF;
        return static_cast<unsigned char>(buffer_[at_++]);
    }

    void rewind() {
        std::fseek(file_, 0, SEEK_SET);
        at_ = filled_ = 0;
    }

    // A line of at most limit characters (a longer one comes back in
    // pieces), without its line end; false at the end. consumed (may be
    // null) counts the bytes taken.
    bool read_piece(std::string& line, size_t limit, long long* consumed) {
        line.clear();
        bool any = false;
        while (line.size() < limit) {
            if (at_ == filled_ && !fill()) break;
            any = true;
            char c = buffer_[at_++];
            if (consumed) ++*consumed;
            if (c == '\n') break;
            line.push_back(c);
        }
        if (!any) return false;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        return true;
    }

private:
    bool fill() {
        filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        at_ = 0;
        return filled_ > 0;
    }

    FILE* file_;
    char buffer_[16384];
    size_t at_ = 0;
    size_t filled_ = 0;
};
