/*
 * Decodes blocks on a worker thread and passes their files to the consumer through a bounded queue
 * under one mutex and one condition variable. Run takes the blocks in order and stops at the first
 * error; DecodeBlock cuts their bytes into pieces, and Push waits while the queue is full, as Next
 * does while it is empty. The outcome goes into result_, which Next reports once the queue is
 * drained. Destroying the stream sets stop_, which makes Push fail and so ends the decoding.
 */
#include "panel/core/archive/block_stream.h"

#include <algorithm>
#include <memory>

#include "panel/core/archive/lzma2_stream.h"

extern "C" {
#include "sevenzip/7zAlloc.h"
#include "sevenzip/7zCrc.h"
}

namespace panel {

namespace {

const ISzAlloc kAlloc = {SzAlloc, SzFree};
constexpr UInt32 kNoBlock = static_cast<UInt32>(-1);

// Memory from ISzAlloc_Alloc must go back through the same allocator, not through delete.
struct BufferFree {
    void operator()(Byte* buffer) const { ISzAlloc_Free(&kAlloc, buffer); }
};

// Whether the block is one LZMA2 stream without filters, and where.
bool lzma2_only(const CSzArEx& db, UInt32 folder, Byte& property, UInt64& pack_start, UInt64& pack_size) {
    constexpr UInt32 kLzma2 = 0x21;
    const CSzAr& ar = db.db;
    const Byte* data = ar.CodersData + ar.FoCodersOffsets[folder];
    CSzData coders{data, ar.FoCodersOffsets[folder + 1] - ar.FoCodersOffsets[folder]};
    CSzFolder layout;
    // Bytes left over after parsing mean a layout not fully understood. Like the mismatches below,
    // this is no error: it only sends the block to the whole-block decoder.
    if (SzGetNextFolderItem(&layout, &coders) != SZ_OK || coders.Size != 0) return false;
    if (layout.NumCoders != 1 || layout.NumPackStreams != 1 || layout.NumBonds != 0 ||
        layout.UnpackStream != ar.FoToMainUnpackSizeIndex[folder] || layout.Coders[0].MethodID != kLzma2 ||
        layout.Coders[0].NumStreams != 1 || layout.Coders[0].PropsSize != 1)
        return false;
    property = data[layout.Coders[0].PropsOffset];
    const UInt32 stream = ar.FoStartPackStreamIndex[folder];
    pack_start = db.dataPos + ar.PackPositions[stream];
    // A stream's size is the distance to the next start position; the table holds one entry more
    // than there are streams, so this also works for the last.
    pack_size = ar.PackPositions[stream + 1] - ar.PackPositions[stream];
    return true;
}

}  // namespace

// thread_ is the last member declared, so the queue, mutex and flags that Run uses exist before
// the thread starts. Keep it last.
BlockStream::BlockStream(const CSzArEx& db, ILookInStreamPtr input)
    : db_(db), input_(input), thread_([this] { Run(); }) {}

BlockStream::~BlockStream() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// A block that cannot stream costs its full unpacked size, since DecodeBlock then allocates all of
// it. This only reports the figure; comparing it with the limits is left to the caller.
std::uint64_t BlockStream::MemoryFor(const CSzArEx& db, UInt32 folder, bool& streams) {
    Byte property = 0;
    UInt64 pack_start = 0, pack_size = 0;
    const UInt64 size = SzAr_GetFolderUnpackSize(&db.db, folder);
    streams = lzma2_only(db, folder, property, pack_start, pack_size);
    return streams ? Lzma2Stream::MemoryFor(property, size) : size;
}

SRes BlockStream::Next(Piece& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || finished_; });
    // Pieces queued before an error are still handed out first. An empty queue after a successful
    // end means more pieces were asked for than the archive holds, which counts as bad data.
    if (queue_.empty()) return result_ != SZ_OK ? result_ : SZ_ERROR_DATA;
    piece = std::move(queue_.front());
    queue_.pop_front();
    queued_ -= piece.bytes.size();
    lock.unlock();
    changed_.notify_all();
    return SZ_OK;
}

// Take all pieces before calling this: with the queue full, the worker waits in Push for room and
// finished_ is never set.
SRes BlockStream::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return finished_; });
    return result_;
}

bool BlockStream::Push(Piece&& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Room is tested before the piece is added, so a queue just under 16 MB still accepts one more
    // piece of up to 4 MB.
    changed_.wait(lock, [&] { return queued_ < kQueued || stop_; });
    if (stop_) return false;
    queued_ += piece.bytes.size();
    queue_.push_back(std::move(piece));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void BlockStream::Run() {
    SRes result = SZ_OK;
    for (UInt32 folder = 0; folder < db_.db.NumFolders && result == SZ_OK; ++folder) result = DecodeBlock(folder);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = result;
        finished_ = true;
    }
    changed_.notify_all();
}

SRes BlockStream::DecodeBlock(UInt32 folder) {
    const UInt32 end = db_.FolderToFile[folder + 1];
    UInt32 file = db_.FolderToFile[folder];
    UInt64 left_in_file = 0;
    Piece piece;
    // Moves to the block's next file; files of no bytes are handed out at once.
    auto next_file = [&](bool first) -> bool {
        for (UInt32 i = first ? file : file + 1; i < end; ++i) {
            if (db_.FileToFolder[i] != folder || SzArEx_IsDir(&db_, i)) continue;
            file = i;
            left_in_file = SzArEx_GetFileSize(&db_, i);
            piece = Piece{file, {}, false};
            if (left_in_file > 0) {
                piece.bytes.reserve(static_cast<std::size_t>(std::min<UInt64>(left_in_file, kPiece)));
                return true;
            }
            piece.last = true;
            if (!Push(std::move(piece))) return false;
        }
        // Having file at end marks all files of the block as served: further bytes are surplus,
        // and the completeness check after decoding passes.
        file = end;
        return true;
    };
    // next_file fails only when Push refuses because the stream is being destroyed, so this code
    // stands for a stop, not for damaged data.
    if (!next_file(true)) return SZ_ERROR_PROGRESS;

    const bool check_block = SzBitWithVals_Check(&db_.db.FolderCRCs, folder);
    UInt32 crc = CRC_INIT_VAL;
    bool surplus = false;
    // Takes decoded bytes in chunks of whatever size and splits them at file borders and piece
    // limits: a 10 MB file leaves as pieces of 4, 4 and 2 MB. Returning false makes the decoding
    // stop.
    auto sink = [&](const Byte* data, std::size_t size) -> bool {
        if (check_block) crc = CrcUpdate(crc, data, size);
        while (size > 0) {
            if (file >= end) {
                surplus = true;  // more bytes than the block's files hold
                return false;
            }
            const std::size_t take = static_cast<std::size_t>(
                std::min<UInt64>({size, left_in_file, kPiece - piece.bytes.size()}));
            piece.bytes.insert(piece.bytes.end(), data, data + take);
            data += take;
            size -= take;
            left_in_file -= take;
            // The file's end is tested before the full piece, so a file of exactly 4 MB goes out
            // as one piece marked last, with no empty piece after it.
            if (left_in_file == 0) {
                piece.last = true;
                if (!Push(std::move(piece)) || !next_file(false)) return false;
            } else if (piece.bytes.size() == kPiece) {
                const UInt32 same = piece.file;
                if (!Push(std::move(piece))) return false;
                piece = Piece{same, {}, false};
                piece.bytes.reserve(static_cast<std::size_t>(std::min<UInt64>(left_in_file, kPiece)));
            }
        }
        return true;
    };

    const UInt64 size = SzAr_GetFolderUnpackSize(&db_.db, folder);
    Byte property = 0;
    UInt64 pack_start = 0, pack_size = 0;
    SRes result;
    if (lzma2_only(db_, folder, property, pack_start, pack_size)) {
        result = lzma2_.Decode(input_, pack_start, pack_size, property, size, sink);
    } else {
        // An empty block needs no buffer, so null is an allocation failure only when size is not
        // zero.
        std::unique_ptr<Byte, BufferFree> buffer(size ? static_cast<Byte*>(ISzAlloc_Alloc(&kAlloc, static_cast<size_t>(size)))
                                                      : nullptr);
        if (size && !buffer) return SZ_ERROR_MEM;
        result = SzAr_DecodeFolder(&db_.db, folder, input_, db_.dataPos, buffer.get(), static_cast<size_t>(size), &kAlloc);
        if (result == SZ_OK && !sink(buffer.get(), static_cast<size_t>(size))) result = SZ_ERROR_PROGRESS;
    }
    // Surplus comes first because the sink's refusal has also turned result into an error, and
    // that one would hide the real cause.
    if (surplus) return SZ_ERROR_DATA;
    if (result != SZ_OK) return result;
    if (file < end) return SZ_ERROR_DATA;  // the block ended before its files did
    // The checksum covers the whole block, so it can be compared only now, when the block's pieces
    // are already queued. A mismatch therefore reaches the consumer after those pieces, through a
    // later Next or through Finish.
    if (check_block && CRC_GET_DIGEST(crc) != db_.db.FolderCRCs.Vals[folder]) return SZ_ERROR_CRC;
    return SZ_OK;
}

}  // namespace panel
