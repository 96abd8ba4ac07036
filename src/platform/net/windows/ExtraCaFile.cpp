#include "platform/net/ExtraCaFile.h"

#include <cstdlib>

#include "base/Text.h"

#ifndef QV_CA_FILE_DEFAULT
#define QV_CA_FILE_DEFAULT ""
#endif

namespace qv::platform {

std::string ExtraCaFile::Configured() {
    const char* fromEnvironment = std::getenv("QV_CA_FILE");
    if (fromEnvironment != nullptr && !base::IsBlank(fromEnvironment)) {
        return std::string(base::Trim(fromEnvironment));
    }
    return std::string(base::Trim(QV_CA_FILE_DEFAULT));
}

// Schannel cannot add authorities to the system's: with a CA file it trusts
// that file's authorities alone. Validation itself stays on.
void ExtraCaFile::Apply(CURL* easy, const std::string& path) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, path.c_str());
}

}  // namespace qv::platform
