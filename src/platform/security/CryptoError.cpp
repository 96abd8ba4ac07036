/*
 * Stores the message as given; the From factories compose the detailed text.
 */
#include "platform/security/CryptoError.h"

namespace qv::platform {

CryptoError::CryptoError(const std::string& what) : std::runtime_error(what) {}

}  // namespace qv::platform
