// The table of open messages every folder format keeps: a handle is a number
// 1..Capacity naming one entry, so the same number means the same message on
// every target and a stale or foreign number finds nothing. Each format has
// its own table of its own entry type; the entries are owned by the format.
#pragma once

#include <mutex>

template <typename Entry, int Capacity>
class message_handle_table {
public:
    // The entry of a handle, or null for a number that names none.
    Entry* find(int handle) {
        std::lock_guard<std::mutex> guard(lock_);
        return handle >= 1 && handle <= Capacity ? entries_[handle] : nullptr;
    }

    // A new handle for the entry (the lowest free number), 0 when the table
    // is full.
    int add(Entry* entry) {
        std::lock_guard<std::mutex> guard(lock_);
        for (int handle = 1; handle <= Capacity; ++handle)
            if (!entries_[handle]) {
                entries_[handle] = entry;
                return handle;
            }
        return 0;
    }

    // Takes the entry out of the table and hands it back (null when none).
    Entry* take(int handle) {
        std::lock_guard<std::mutex> guard(lock_);
        if (handle < 1 || handle > Capacity) return nullptr;
        Entry* entry = entries_[handle];
        entries_[handle] = nullptr;
        return entry;
    }

private:
    std::mutex lock_;
    Entry* entries_[Capacity + 1] = {};
};
