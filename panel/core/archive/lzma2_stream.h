// Decodes the LZMA2 stream of one 7z block piece by piece through a
// dictionary of bounded size: a block of any size costs no more memory than
// its dictionary (or the block, when that is smaller), which the decoder
// keeps from block to block.
//
//     Lzma2Stream stream;
//     SRes result = stream.Decode(&look.vt, pack_start, pack_size, property, unpack_size,
//                                 [&](const Byte* data, size_t size) { ...; return true; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" {
#include "sevenzip/7zTypes.h"
#include "sevenzip/Lzma2Dec.h"
}

namespace panel {

class Lzma2Stream {
public:
    // Called with each decoded piece, in order; false stops the decoding
    // (SZ_ERROR_PROGRESS).
    using Sink = std::function<bool(const Byte* data, std::size_t size)>;

    Lzma2Stream();
    ~Lzma2Stream();
    Lzma2Stream(const Lzma2Stream&) = delete;
    Lzma2Stream& operator=(const Lzma2Stream&) = delete;

    // The dictionary the property byte asks for (0 for a property LZMA2 does not know).
    static std::uint64_t DictionarySize(Byte property);
    // What decoding a block of unpack_size bytes holds in memory.
    static std::uint64_t MemoryFor(Byte property, std::uint64_t unpack_size);

    // Decodes pack_size bytes read from input at pack_start into exactly
    // unpack_size bytes: SZ_OK only when the stream ended there.
    SRes Decode(ILookInStreamPtr input, std::uint64_t pack_start, std::uint64_t pack_size, Byte property,
                std::uint64_t unpack_size, const Sink& sink);

private:
    CLzma2Dec state_;
    Byte* dictionary_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace panel
