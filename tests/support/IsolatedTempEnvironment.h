#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// Points the temporary-folder variables (TMPDIR; TMP and TEMP on Windows) at a fresh folder for the
// whole test program and removes the folder afterwards, so that paths fixed on first use from
// TMPDIR (the program's working folders) land somewhere disposable. Register it before main runs,
// in the test program's own sources:
//   static auto* const env = ::testing::AddGlobalTestEnvironment(new IsolatedTempEnvironment);
// Nothing may read those paths before the environment is set up.
class IsolatedTempEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

    // The folder TMPDIR points at while tests run; empty before SetUp.
    static const std::filesystem::path& Root();

  private:
    std::vector<std::optional<std::string>> previous_;
};

}  // namespace qv::test
