#pragma once

#include <curl/curl.h>

#include <string>

namespace qv::platform {

// An extra PEM file of trusted certificate authorities, for private
// deployments and tests: trusted next to the system's authorities, never
// instead of validation.
class ExtraCaFile {
  public:
    // QV_CA_FILE from the environment when set and not blank, else the
    // build-time default; empty when there is none.
    static std::string Configured();

    // Makes an easy handle trust the authorities in path as well; path must
    // outlive the handle's transfers.
    static void Apply(CURL* easy, const std::string& path);
};

}  // namespace qv::platform
