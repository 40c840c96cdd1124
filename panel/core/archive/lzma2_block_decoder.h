// Decodes one LZMA2 solid block of a 7z archive into memory on a thread of
// its own, so the files at the front of the block can be checked and written
// while the rest is still being decoded:
//
//     Lzma2BlockDecoder decoder(&look.vt, pack_start, pack_size, property, buffer, block_size);
//     if (decoder.WaitFor(end) != SZ_OK) ...   // bytes [0, end) of buffer are final
//     if (decoder.Finish() != SZ_OK) ...       // the whole block decoded, its end checked
//
// The decoder owns the input stream until Finish() has returned or the object
// is destroyed (which stops the decoding and waits for the thread).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

extern "C" {
#include "sevenzip/7zTypes.h"
}

namespace panel {

class Lzma2BlockDecoder {
public:
    // Decodes pack_size bytes read from input at pack_start (LZMA2 with the
    // given dictionary property byte) into out, which holds exactly the
    // block's out_size bytes.
    Lzma2BlockDecoder(ILookInStreamPtr input, std::uint64_t pack_start, std::uint64_t pack_size, Byte property,
                      Byte* out, std::size_t out_size);
    ~Lzma2BlockDecoder();
    Lzma2BlockDecoder(const Lzma2BlockDecoder&) = delete;
    Lzma2BlockDecoder& operator=(const Lzma2BlockDecoder&) = delete;

    // Waits until the first end bytes are decoded (SZ_OK) or the decoding
    // failed before them (its error).
    SRes WaitFor(std::size_t end);

    // Waits for the end of the block: SZ_OK only when the stream ended
    // exactly at the block's end.
    SRes Finish();

private:
    void Run();
    SRes Decode();
    void Publish(std::size_t decoded);

    ILookInStreamPtr input_;
    std::uint64_t pack_start_, pack_size_;
    Byte property_;
    Byte* out_;
    std::size_t out_size_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t decoded_ = 0;  // guarded by mutex_
    bool finished_ = false;    // guarded by mutex_
    SRes result_ = SZ_OK;      // guarded by mutex_; final once finished_
    bool stop_ = false;        // guarded by mutex_
    std::thread thread_;
};

}  // namespace panel
