// Reading a message byte by byte, from a file through a block buffer of its
// own (the run-time library's per-character calls take a lock each, which
// costs more than the scanning itself on a large message) or from a text in
// memory.
#pragma once

#include <cstdio>
#include <string>

class cc_stream {
public:
    explicit cc_stream(FILE* file) : file_(file) {}
    // The text must outlive the stream.
    explicit cc_stream(const std::string& text) : file_(nullptr), memory_(&text) {}

    long long length() {
        if (memory_) return static_cast<long long>(memory_->size());
        std::fseek(file_, 0, SEEK_END);
        long long n = std::ftell(file_);
        rewind();
        return n;
    }

    int get() {
        if (at_ == filled_ && !fill()) return EOF;
        return static_cast<unsigned char>(data_[at_++]);
    }

    void rewind() {
        if (file_) std::fseek(file_, 0, SEEK_SET);
        at_ = filled_ = 0;
        taken_ = false;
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
            char c = data_[at_++];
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
        if (memory_) {
            // The whole text is one block, handed out once.
            if (taken_) return false;
            taken_ = true;
            data_ = memory_->data();
            filled_ = memory_->size();
            at_ = 0;
            return filled_ > 0;
        }
        filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        data_ = buffer_;
        at_ = 0;
        return filled_ > 0;
    }

    FILE* file_;
    const std::string* memory_ = nullptr;
    const char* data_ = nullptr;
    bool taken_ = false;
    char buffer_[16384];
    size_t at_ = 0;
    size_t filled_ = 0;
};
