#pragma once

#include <optional>
#include <string>

namespace qv::cli::test {

// One newspaper, TD ("Test Daily"), whose argument set reads each date's
// page-file list from a listing address.
struct TestNewspaper {
    std::string listingTemplate;  // "{{yyyyMMdd}}" stands for the date
    bool autoDownload = false;
    bool autoOpen = false;
    bool autoCreateShortcut = false;
    std::optional<int> maxPreviousDays;
    std::string argsVersion = "20000101";
};

inline constexpr const char* kCode = "TD";

// The configuration password of this test program; set before anything reads it.
void UseTestPassword();

// Writes the document as the program's encrypted config.enc and makes the
// next session read it afresh.
void InstallConfig(const TestNewspaper& newspaper);

}  // namespace qv::cli::test
