#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test {

// Puts the program's folder and the system temporary folder of the whole
// test program into a fresh scratch folder (through replaced platform
// answers), so that AppConfig's paths, fixed on first use, land somewhere
// disposable. The program folder holds a stand-in program file. Register it
// before main runs, in the test program's own sources:
//   static auto* const env = ::testing::AddGlobalTestEnvironment(new ScratchProgramEnvironment);
// Nothing may read AppConfig before the environment is set up.
class ScratchProgramEnvironment : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

    // The folder that stands for the program's own; empty before SetUp.
    static const std::filesystem::path& ProgramDir();
    // The stand-in program file in ProgramDir.
    static const std::filesystem::path& ProgramFile();
    // The folder that stands for the system temporary folder.
    static const std::filesystem::path& TempDir();
};

}  // namespace qv::test
