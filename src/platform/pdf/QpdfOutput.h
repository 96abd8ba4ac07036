#pragma once

namespace qv::platform {

// qpdf writes warnings about objects it cannot attribute to a document
// straight to standard error, over the console's status line. Damaged page
// files are expected here and handled by result, so that output goes
// nowhere. Safe to call any number of times.
void SilenceQpdfOutput() noexcept;

}  // namespace qv::platform
