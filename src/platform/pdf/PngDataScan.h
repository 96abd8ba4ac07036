#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pdf/PageFileStream.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// A PNG's image data (the payloads of its IDAT chunks) inflated no further
// than the image needs: up to one byte past its raw rows, as a stream may
// claim to go on for gigabytes. Nothing is kept but where the data lie.
class PngDataScan {
  public:
    enum class Outcome {
        Exact,         // the stream ends right after the rows, its checksum sound
        PastTheImage,  // the rows are all there, and the stream goes on
        Damaged,       // a chunk cut short or damaged, a stream too short or broken
    };

    struct Result {
        Outcome outcome = Outcome::Damaged;
        // The compressed stream's pieces, up to its end (Exact only).
        FileData data;
        // Where in the file the compressed bytes that give every row end: a
        // decoder that asks for data from there on has all the rows.
        std::uint64_t rowsEnd = 0;
    };

    // rawBytes are the image's filtered rows, filter bytes included. For
    // data that go into the edition as they are, stride makes each
    // stride-th byte from the first a filter type to check, and the
    // stream's checksum is verified; stride 0 leaves both to the decoder
    // that reads the data next. Throws PageFileRefusal past
    // PngImageReader::kMaxDataChunks.
    static Result Scan(PageFileStream& file, std::uint64_t rawBytes, std::uint64_t stride);
};

}  // namespace qv::platform
