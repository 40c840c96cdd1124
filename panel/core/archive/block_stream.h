// Decodes the blocks of an opened 7z archive in order, on a thread of its
// own, and hands out the bytes of its files in index order, in pieces of at
// most kPiece bytes, through a queue that holds at most kQueued bytes: what
// an unpacking holds in memory is bounded whatever the size of a file or a
// block. A file no larger than a piece comes in one piece.
//
//     BlockStream stream(db, &look.vt);
//     BlockStream::Piece piece;
//     while (...) if (SRes result = stream.Next(piece); result != SZ_OK) ...  // piece.file, .bytes, .last
//     if (SRes result = stream.Finish(); result != SZ_OK) ...  // a block damaged after its last file
//
// An LZMA2 block (what 7-Zip writes by default) streams through a dictionary
// of bounded size (lzma2_stream.h); a block with filters (BCJ, delta) or
// another method is decoded whole by the SDK first, so its size is bounded by
// kMaxWholeBlock. A block's own checksum is checked once it has ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "panel/core/archive/lzma2_stream.h"

extern "C" {
#include "sevenzip/7z.h"
}

namespace panel {

class BlockStream {
public:
    struct Piece {
        UInt32 file = 0;
        std::vector<Byte> bytes;
        bool last = false;  // the file's last piece
    };
    static constexpr std::size_t kPiece = std::size_t{4} << 20;
    static constexpr std::size_t kQueued = std::size_t{16} << 20;
    static constexpr std::uint64_t kMaxWholeBlock = std::uint64_t{768} << 20;
    // The largest dictionary an LZMA2 block may ask for: it is held whole.
    static constexpr std::uint64_t kMaxDictionary = std::uint64_t{512} << 20;

    // Starts decoding; the stream owns input until it is destroyed.
    BlockStream(const CSzArEx& db, ILookInStreamPtr input);
    // Stops the decoding and waits for its thread.
    ~BlockStream();
    BlockStream(const BlockStream&) = delete;
    BlockStream& operator=(const BlockStream&) = delete;

    // What decoding this block holds in memory at most, beside the queue;
    // above the limits this reader refuses the archive.
    static std::uint64_t MemoryFor(const CSzArEx& db, UInt32 folder, bool& streams);

    // The next piece, or the error that ended the decoding before it.
    SRes Next(Piece& piece);
    // Waits for the end of the decoding: SZ_OK when every block ended and checked.
    SRes Finish();

private:
    void Run();
    SRes DecodeBlock(UInt32 folder);
    bool Push(Piece&& piece);

    const CSzArEx& db_;
    ILookInStreamPtr input_;
    Lzma2Stream lzma2_;  // its dictionary serves every block in turn

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;    // guarded by mutex_
    std::size_t queued_ = 0;     // bytes in queue_; guarded by mutex_
    bool finished_ = false;      // guarded by mutex_
    SRes result_ = SZ_OK;        // guarded by mutex_; final once finished_
    bool stop_ = false;          // guarded by mutex_
    std::thread thread_;
};

}  // namespace panel
