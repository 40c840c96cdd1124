// Writes files on a few threads of its own, in the order they are added, so
// one file's round trips to the system overlap the next one's: under Wine
// every file creation, first write and close waits for the Wine server.
//
//     FileWriteQueue writers(2, 8);
//     writers.Add([=] { write_file(target, data, size); });  // throws an earlier write's error
//     writers.Finish();                                        // waits; throws the first error
//
// After a failed write no further file is started; the ones already being
// written are finished. At most max_waiting writes wait for a thread: Add
// waits for room, so the data the writes hold stays bounded.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace panel {

class FileWriteQueue {
public:
    FileWriteQueue(unsigned threads, std::size_t max_waiting);
    // Waits for the writes under way and drops the ones not started.
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue&) = delete;
    FileWriteQueue& operator=(const FileWriteQueue&) = delete;

    // Rethrows the first failed write's error instead of adding.
    void Add(std::function<void()> write);

    // Waits until every added write has ended; rethrows the first error.
    void Finish();

private:
    void Run();
    void RethrowFailure();  // with mutex_ held

    std::mutex mutex_;
    const std::size_t max_waiting_;
    std::condition_variable work_, idle_, room_;
    std::deque<std::function<void()>> jobs_;  // guarded by mutex_
    unsigned busy_ = 0;                       // guarded by mutex_
    bool closing_ = false;                    // guarded by mutex_
    std::exception_ptr failure_;              // guarded by mutex_
    std::vector<std::thread> threads_;
};

}  // namespace panel
