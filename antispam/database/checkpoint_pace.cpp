#include "antispam/database/checkpoint_pace.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>

#include <sqlite3.h>

namespace skorvel {

namespace {

constexpr int kFramesBeforeCopy = 1000;   // SQLite's own threshold
constexpr int kFramesAlwaysCopied = 8000;  // about 32 MB of log
constexpr uint64_t kMillisBetweenCopies = 1000;

struct file_pace {
    std::atomic<uint64_t> lastCopy{0};
};

file_pace& pace_of(const std::string& fileName) {
    static std::mutex lock;
    static auto& paces = *new std::map<std::string, file_pace>;  // entries live as long as the process
    std::string key = fileName;
    for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    std::lock_guard<std::mutex> hold(lock);
    return paces[key];
}

// Called by SQLite after each commit, with the write lock already released.
int after_commit(void* context, sqlite3* db, const char* schema, int frames) {
    auto& pace = *static_cast<file_pace*>(context);
    const uint64_t now = GetTickCount64();
    const uint64_t last = pace.lastCopy.load();
    if (frames < kFramesAlwaysCopied && (frames < kFramesBeforeCopy || now - last < kMillisBetweenCopies))
        return SQLITE_OK;
    pace.lastCopy.store(now);
    // Passive: readers and the next writer are never made to wait; what a
    // reader still needs is copied at a later turn.
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

}  // namespace

void PaceCheckpoints(sqlite3* db, const std::string& fileName) {
    sqlite3_wal_hook(db, after_commit, &pace_of(fileName));
}

}  // namespace skorvel
