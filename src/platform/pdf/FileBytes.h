#pragma once

#include <qpdf/Buffer.hh>

#include <cstdint>
#include <memory>
#include <string>

namespace qv::platform {

// The whole content of a regular file, read in one go into a buffer the PDF
// library can take over; nothing when the file cannot be read whole or is
// larger than maxBytes (then nothing is read or allocated).
std::shared_ptr<Buffer> ReadFileBytes(const std::string& path, std::uint64_t maxBytes);

}  // namespace qv::platform
