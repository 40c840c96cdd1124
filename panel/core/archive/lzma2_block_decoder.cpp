#include "panel/core/archive/lzma2_block_decoder.h"

#include <algorithm>

extern "C" {
#include "sevenzip/7zAlloc.h"
#include "sevenzip/Lzma2Dec.h"
}

namespace panel {

namespace {

const ISzAlloc kAlloc = {SzAlloc, SzFree};
// How much is decoded between two reports to the waiting side: small enough
// that a file's writing starts soon after its last byte, large enough that
// the reports cost nothing beside the decoding.
constexpr std::size_t kStep = std::size_t{256} << 10;
constexpr std::size_t kLookAhead = std::size_t{1} << 18;

}  // namespace

Lzma2BlockDecoder::Lzma2BlockDecoder(ILookInStreamPtr input, std::uint64_t pack_start, std::uint64_t pack_size,
                                     Byte property, Byte* out, std::size_t out_size)
    : input_(input), pack_start_(pack_start), pack_size_(pack_size), property_(property), out_(out),
      out_size_(out_size), thread_([this] { Run(); }) {}

Lzma2BlockDecoder::~Lzma2BlockDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    thread_.join();
}

SRes Lzma2BlockDecoder::WaitFor(std::size_t end) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return decoded_ >= end || finished_; });
    if (decoded_ >= end) return SZ_OK;
    return result_ != SZ_OK ? result_ : SZ_ERROR_DATA;
}

SRes Lzma2BlockDecoder::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return finished_; });
    return result_;
}

void Lzma2BlockDecoder::Publish(std::size_t decoded) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        decoded_ = decoded;
    }
    changed_.notify_all();
}

void Lzma2BlockDecoder::Run() {
    const SRes result = Decode();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = result;
        finished_ = true;
    }
    changed_.notify_all();
}

SRes Lzma2BlockDecoder::Decode() {
    CLzma2Dec state;
    Lzma2Dec_CONSTRUCT(&state);
    SRes result = Lzma2Dec_AllocateProbs(&state, property_, &kAlloc);
    if (result != SZ_OK) return result;
    struct ProbsRelease {
        CLzma2Dec& state;
        ~ProbsRelease() { Lzma2Dec_FreeProbs(&state, &kAlloc); }
    } release{state};
    // The block buffer is the decoder's dictionary: no copy of what it decodes.
    state.decoder.dic = out_;
    state.decoder.dicBufSize = out_size_;
    Lzma2Dec_Init(&state);

    result = LookInStream_SeekTo(input_, pack_start_);
    std::uint64_t left = pack_size_;
    while (result == SZ_OK) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return SZ_ERROR_PROGRESS;
        }
        const void* input = nullptr;
        size_t look = static_cast<size_t>(std::min<std::uint64_t>(kLookAhead, left));
        result = ILookInStream_Look(input_, &input, &look);
        if (result != SZ_OK) break;

        const SizeT before = state.decoder.dicPos;
        const SizeT limit = std::min(out_size_, before + kStep);
        SizeT used = look;
        ELzmaStatus status;
        result = Lzma2Dec_DecodeToDic(&state, limit, static_cast<const Byte*>(input), &used,
                                      limit == out_size_ ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        left -= used;
        if (result != SZ_OK) break;
        if (state.decoder.dicPos != before) Publish(state.decoder.dicPos);
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            if (state.decoder.dicPos != out_size_ || left != 0) result = SZ_ERROR_DATA;
            break;
        }
        if (used == 0 && state.decoder.dicPos == before) {
            // No progress: the packed data ended early (the file is shorter
            // than its index says) or is damaged.
            result = look == 0 && left != 0 ? SZ_ERROR_INPUT_EOF : SZ_ERROR_DATA;
            break;
        }
        result = ILookInStream_Skip(input_, used);
    }
    return result;
}

}  // namespace panel
