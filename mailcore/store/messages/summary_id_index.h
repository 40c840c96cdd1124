// A hash index of message ids (file names of new-mail messages), compared
// without regard to case, so that matching a directory listing against a
// cache or a folder's list costs one look-up per file, not a scan per file.
#pragma once

#include <cstdint>
#include <vector>

class summary_id_index {
public:
    // The id must stay valid (and unchanged) while it is in the index.
    void add(const char* id, int32_t value);
    // The value added with an equal id, or -1.
    int32_t find(const char* id) const;
    bool empty() const { return count_ == 0; }

private:
    struct slot {
        const char* id = nullptr;
        int32_t value = -1;
    };
    void grow();
    std::vector<slot> slots_;
    size_t count_ = 0;
};
