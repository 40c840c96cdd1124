/*
 * Replaces the global operator new and delete of the whole program, so each block's requested size
 * is added to a total when taken and subtracted when given back. A caller resets the peak, notes
 * in_use(), runs its work and subtracts that from peak().
 */
#include "counting_heap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> used{0};
std::atomic<std::size_t> highest{0};

// Each block carries its size in front, so every form of delete can count it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// With a 16-byte header, take(100) allocates 116 bytes, counts 100 and returns raw + 16, which
// keeps the block aligned.
void* take(std::size_t size) {
    void* raw = std::malloc(size + kHeader);
    if (!raw) throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = size;
    std::size_t now = used.fetch_add(size) + size;
    std::size_t seen = highest.load();
    // A failed exchange reloads seen, so the loop ends once another thread has stored a peak at
    // least as high.
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void give(void* block) noexcept {
    if (!block) return;
    void* raw = static_cast<char*>(block) - kHeader;
    used.fetch_sub(*static_cast<std::size_t*>(raw));
    std::free(raw);
}

}  // namespace

namespace counting_heap {

std::size_t in_use() { return used.load(); }
std::size_t peak() { return highest.load(); }
void reset_peak() { highest.store(used.load()); }

}  // namespace counting_heap

void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would end the program, so failure becomes null.
    try {
        return take(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return take(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }
