#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "base/CalendarDate.h"
#include "base/CaseInsensitive.h"
#include "core/DownloadResult.h"
#include "core/EffectiveConfig.h"

namespace qv::cli {

// One newspaper session, and the configuration document decrypted once per
// process with the set of codes it lists.
class DownloadContext {
  public:
    using CodeSet = std::unordered_set<std::string, base::IgnoreCaseHash, base::IgnoreCaseEqual>;

    // Loads the newspaper's settings; the first session loads the document.
    explicit DownloadContext(std::string productCode);

    std::string ProductCode;
    core::EffectiveConfig Config;
    std::optional<core::DownloadResult> LastResult;
    base::CalendarDate Today;
    base::CalendarDate StatusDate;
    std::optional<base::CalendarDate> MinDate;

    // Loaded together on first use; a failed load keeps nothing and is a
    // ConfigCorruptException.
    static const std::string& ConfigJson();
    static const CodeSet& KnownCodes();

    // Forgets the loaded document, so that tests start as a new process does.
    static void ResetForTesting();
};

}  // namespace qv::cli
