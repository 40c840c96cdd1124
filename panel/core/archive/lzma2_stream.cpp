#include "panel/core/archive/lzma2_stream.h"

#include <algorithm>

extern "C" {
#include "sevenzip/7zAlloc.h"
}

namespace panel {

namespace {

const ISzAlloc kAlloc = {SzAlloc, SzFree};
// How much is decoded between two hand-outs: small enough that the
// dictionary's bytes are copied out while still in the processor's cache.
constexpr std::size_t kStep = std::size_t{256} << 10;
constexpr std::size_t kLookAhead = std::size_t{1} << 18;

}  // namespace

Lzma2Stream::Lzma2Stream() { Lzma2Dec_CONSTRUCT(&state_); }

Lzma2Stream::~Lzma2Stream() {
    Lzma2Dec_FreeProbs(&state_, &kAlloc);
    if (dictionary_) ISzAlloc_Free(&kAlloc, dictionary_);
}

std::uint64_t Lzma2Stream::DictionarySize(Byte property) {
    if (property > 40) return 0;
    if (property == 40) return 0xFFFFFFFFull;
    return std::uint64_t(2 | (property & 1)) << (property / 2 + 11);
}

std::uint64_t Lzma2Stream::MemoryFor(Byte property, std::uint64_t unpack_size) {
    return std::min(DictionarySize(property), unpack_size);
}

SRes Lzma2Stream::Decode(ILookInStreamPtr input, std::uint64_t pack_start, std::uint64_t pack_size, Byte property,
                         std::uint64_t unpack_size, const Sink& sink) {
    if (DictionarySize(property) == 0) return SZ_ERROR_UNSUPPORTED;
    // The stream refers back no further than its dictionary, nor before its
    // own start: the smaller of the two is all the history it needs.
    const std::uint64_t wanted = std::max<std::uint64_t>(1, MemoryFor(property, unpack_size));
    if (wanted > SIZE_MAX / 2) return SZ_ERROR_MEM;
    const std::size_t size = static_cast<std::size_t>(wanted);
    if (size > capacity_) {
        if (dictionary_) ISzAlloc_Free(&kAlloc, dictionary_);
        capacity_ = 0;
        dictionary_ = static_cast<Byte*>(ISzAlloc_Alloc(&kAlloc, size));
        if (!dictionary_) return SZ_ERROR_MEM;
        capacity_ = size;
    }
    SRes result = Lzma2Dec_AllocateProbs(&state_, property, &kAlloc);
    if (result != SZ_OK) return result;
    state_.decoder.dic = dictionary_;
    state_.decoder.dicBufSize = size;
    Lzma2Dec_Init(&state_);

    result = LookInStream_SeekTo(input, pack_start);
    std::uint64_t left = pack_size, to_come = unpack_size;
    while (result == SZ_OK) {
        const void* data = nullptr;
        size_t look = static_cast<size_t>(std::min<std::uint64_t>(kLookAhead, left));
        result = ILookInStream_Look(input, &data, &look);
        if (result != SZ_OK) break;

        if (state_.decoder.dicPos == state_.decoder.dicBufSize) state_.decoder.dicPos = 0;
        const SizeT before = state_.decoder.dicPos;
        const SizeT room = std::min<std::uint64_t>({state_.decoder.dicBufSize - before, to_come, kStep});
        SizeT used = look;
        ELzmaStatus status;
        result = Lzma2Dec_DecodeToDic(&state_, before + room, static_cast<const Byte*>(data), &used,
                                      room == to_come ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        left -= used;
        if (result != SZ_OK) break;
        const SizeT produced = state_.decoder.dicPos - before;
        to_come -= produced;
        if (produced && !sink(dictionary_ + before, produced)) return SZ_ERROR_PROGRESS;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            if (to_come != 0 || left != 0) result = SZ_ERROR_DATA;
            break;
        }
        if (used == 0 && produced == 0) {
            // No progress: the packed data ended early (the file is shorter
            // than its index says) or is damaged.
            result = look == 0 && left != 0 ? SZ_ERROR_INPUT_EOF : SZ_ERROR_DATA;
            break;
        }
        result = ILookInStream_Skip(input, used);
    }
    return result;
}

}  // namespace panel
