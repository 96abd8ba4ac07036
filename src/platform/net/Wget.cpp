/*
 * Turns the one-call fetch into a short-lived client. The constructor takes the connection
 * settings, the two setters take the per-run ones, and one Run does the fetch. The client and its
 * connection pool are released when the function returns.
 */
#include "platform/net/Wget.h"

#include "platform/net/WgetClient.h"

namespace qv::platform {

WgetResult Wget::Run(const std::optional<std::string>& url,
                     const std::optional<base::HeaderMap>& headers,
                     const std::optional<std::string>& postData, std::int32_t retries,
                     const std::optional<std::string>& outputPath, std::int32_t timeoutSeconds,
                     bool skipIfExists, bool followRedirects, std::int32_t maxRedirects,
                     bool enableCookies, bool ignoreCertificateErrors, std::stop_token ct) {
    WgetClient client(timeoutSeconds, followRedirects, maxRedirects, enableCookies,
                      ignoreCertificateErrors);
    client.SetSkipIfExists(skipIfExists);
    client.SetRetries(retries);
    return client.Run(url, headers, postData, outputPath, std::move(ct));
}

}  // namespace qv::platform
