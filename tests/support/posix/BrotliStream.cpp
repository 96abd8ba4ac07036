/*
 * Keeps one Brotli encoder behind an opaque pointer. Each Encode call feeds one piece of input and
 * returns all output that piece produced. Quality 1 favours speed over size.
 */
#include "support/BrotliStream.h"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>

namespace qv::test {

BrotliStream::BrotliStream() {
    auto* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) throw std::runtime_error("brotli encoder not created");
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 1);
    state_ = state;
}

BrotliStream::~BrotliStream() {
    BrotliEncoderDestroyInstance(static_cast<BrotliEncoderState*>(state_));
}

std::string BrotliStream::Encode(std::string_view data, bool last) {
    auto* state = static_cast<BrotliEncoderState*>(state_);
    std::string out;
    std::size_t available = data.size();
    auto next = reinterpret_cast<const std::uint8_t*>(data.data());
    auto op = last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
    // The loop runs while input remains, while the encoder still holds output, or, on the last
    // call, until the stream is finished. So a final call with empty data still emits the stream's
    // end.
    while (available > 0 || BrotliEncoderHasMoreOutput(state) ||
           (last && !BrotliEncoderIsFinished(state))) {
        // With zero room and no output pointer, the encoder keeps its output internally;
        // TakeOutput then hands it over, and it is copied at once.
        std::size_t room = 0;
        if (!BrotliEncoderCompressStream(state, op, &available, &next, &room, nullptr, nullptr)) {
            throw std::runtime_error("brotli compression failed");
        }
        std::size_t size = 0;
        const std::uint8_t* taken = BrotliEncoderTakeOutput(state, &size);
        out.append(reinterpret_cast<const char*>(taken), size);
    }
    return out;
}

}  // namespace qv::test
