#include "platform/pdf/QpdfOutput.h"

#include <qpdf/QPDFLogger.hh>

#include <mutex>

namespace qv::platform {

void SilenceQpdfOutput() noexcept {
    static std::once_flag once;
    try {
        std::call_once(once, [] {
            auto logger = QPDFLogger::defaultLogger();
            logger->setWarn(logger->discard());
        });
    } catch (...) {
        // Stray warnings on the console are harmless.
    }
}

}  // namespace qv::platform
