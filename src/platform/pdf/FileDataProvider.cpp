/*
 * Streams the byte ranges of one page file to a qpdf pipeline in 64 KiB chunks, taking the ranges
 * in their stored order, then finishes the pipeline.
 */
#include "platform/pdf/FileDataProvider.h"

#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/PathText.h"

namespace qv::platform {

void FileDataProvider::provideStreamData(QPDFObjGen const&, Pipeline* pipeline) {
    std::vector<char> chunk(std::size_t{1} << 16);
    for (const auto& range : data_.ranges) {
        std::uint64_t done = 0;
        while (done < range.length) {
            auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>(chunk.size(), range.length - done));
            auto got = reader_->Read(data_.file, range.offset + done, chunk.data(), want);
            // A short read throws, so the pipeline is never finished with data missing.
            if (got != want)
                throw std::runtime_error("page data cut short: " + base::PathText::Of(data_.file));
            pipeline->write(reinterpret_cast<unsigned char*>(chunk.data()), got);
            done += got;
        }
    }
    pipeline->finish();
}

}  // namespace qv::platform
