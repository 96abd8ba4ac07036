#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/ui/ChildResult.h"
#include "support/TempDir.h"

namespace qv::cli::test {

// A copy of the UI driver program in a scratch folder of its own, so that the
// Config folder beside it (and the working folders under its TMPDIR) belong
// to one test. Configuration files are encrypted with the password the
// driver is run with.
class ScratchProgram {
  public:
    static constexpr const char* kPassword = "scratch configuration password";

    ScratchProgram();

    std::filesystem::path ConfigDir() const { return bin_ / "Config"; }
    // Writes the document, encrypted, as Config/config.enc.
    void WriteConfig(const std::string& json) const;
    // The document encrypted into a file of the scratch folder; returns its path.
    std::filesystem::path EncryptToFile(const std::string& json, const std::string& name) const;

    // Runs the driver with piped input and output.
    ChildResult Run(const std::vector<std::string>& args, const std::string& input) const;

  private:
    qv::test::TempDir dir_;
    std::filesystem::path bin_;
    std::filesystem::path exe_;
};

}  // namespace qv::cli::test
