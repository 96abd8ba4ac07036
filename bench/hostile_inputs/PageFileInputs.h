#pragma once

#include <filesystem>
#include <string>

#include "HostileInputs.h"

namespace qv::bench {

// The page file a page-files family's publisher sends for every page, as
// sent, in folder/"page".
InputSize GeneratePageFile(const Family& family, const std::filesystem::path& folder);

// Extra header lines of each response of the family's publisher: for the
// cookie flood 50 Set-Cookie lines of about 4 KB, new names each time
// (response counts the responses from 0); the codings for stacked codings.
std::string PageFileHeaders(const Family& family, std::uint64_t response);

}  // namespace qv::bench
