// An in-memory stream of bytes with a read/write position: the decoded body
// of a MIME part, which the daemon's hooks read and rewrite.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace skorvel {

class TByteStream {
public:
    std::size_t Size() const { return data_.size(); }
    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = std::min(position, data_.size()); }
    void Clear() {
        data_.clear();
        position_ = 0;
    }
    // Reads up to count bytes from the position on.
    std::string Read(std::size_t count) {
        std::string out = data_.substr(position_, count);
        position_ += out.size();
        return out;
    }
    // Writes at the position, overwriting and growing as needed.
    void Write(const std::string& bytes) {
        if (position_ + bytes.size() > data_.size()) data_.resize(position_ + bytes.size());
        data_.replace(position_, bytes.size(), bytes);
        position_ += bytes.size();
    }
    // Replaces the content by the bytes, taking them over; position 0.
    void Assign(std::string bytes) {
        data_ = std::move(bytes);
        position_ = 0;
    }
    const std::string& Bytes() const { return data_; }

private:
    std::string data_;
    std::size_t position_ = 0;
};

}  // namespace skorvel
