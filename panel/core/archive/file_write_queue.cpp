#include "panel/core/archive/file_write_queue.h"

namespace panel {

FileWriteQueue::FileWriteQueue(unsigned threads, std::size_t max_waiting) : max_waiting_(max_waiting) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

FileWriteQueue::~FileWriteQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        jobs_.clear();
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void FileWriteQueue::RethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void FileWriteQueue::Add(std::function<void()> write) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return jobs_.size() < max_waiting_ || failure_; });
        RethrowFailure();
        jobs_.push_back(std::move(write));
    }
    work_.notify_one();
}

void FileWriteQueue::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return (jobs_.empty() && busy_ == 0) || failure_; });
    // After a failure, the writes under way still use the caller's data.
    idle_.wait(lock, [&] { return busy_ == 0; });
    RethrowFailure();
}

void FileWriteQueue::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (closing_) return;
        std::function<void()> write = std::move(jobs_.front());
        jobs_.pop_front();
        room_.notify_one();
        ++busy_;
        lock.unlock();
        std::exception_ptr failed;
        try {
            write();
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        --busy_;
        if (failed && !failure_) {
            failure_ = failed;
            jobs_.clear();
            room_.notify_all();
        }
        if ((jobs_.empty() && busy_ == 0) || failure_) idle_.notify_all();
    }
}

}  // namespace panel
