/*
 * Drains OpenSSL's per-thread error queue into the message: the first entry follows ": " and later
 * ones "; ", as in "what: e1; e2".
 */
#include "platform/security/CryptoError.h"

#include <openssl/err.h>

namespace qv::platform {

CryptoError CryptoError::FromOpenSsl(const std::string& what) {
    std::string message = what;
    while (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += message == what ? ": " : "; ";
        message += text;
    }
    return CryptoError(message);
}

}  // namespace qv::platform
