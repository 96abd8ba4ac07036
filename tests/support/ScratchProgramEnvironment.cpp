/*
 * Creates a scratch root holding a program folder, with an executable file inside, and a temp
 * folder. It then replaces the platform's folder answers so the code under test sees these paths
 * instead of the machine's. The paths sit in a function-local static, so the static accessors work
 * without an instance; they stay empty until SetUp runs.
 */
#include "support/ScratchProgramEnvironment.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/PlatformFolders.h"
#include "support/TestPlatform.h"

namespace qv::test {

namespace fs = std::filesystem;

namespace {

struct Folders {
    fs::path root, program, programFile, temp;
};

Folders& Slot() {
    static Folders folders;
    return folders;
}

}  // namespace

const fs::path& ScratchProgramEnvironment::ProgramDir() {
    return Slot().program;
}
const fs::path& ScratchProgramEnvironment::ProgramFile() {
    return Slot().programFile;
}
const fs::path& ScratchProgramEnvironment::TempDir() {
    return Slot().temp;
}

void ScratchProgramEnvironment::SetUp() {
    auto& f = Slot();
    f.root = TestPlatform::MakeUniqueFolder(fs::temp_directory_path(), "qvprog-");
    f.program = f.root / "program";
    f.programFile = f.program / "quirvane";
    f.temp = f.root / "temp";
    fs::create_directories(f.program);
    fs::create_directories(f.temp);
    std::ofstream(f.programFile) << "#!/bin/sh\n";
    // This sets the file's mode to owner read, write and execute only, replacing whatever mode it
    // was created with.
    fs::permissions(f.programFile, fs::perms::owner_all);

    const auto machine = base::PlatformFolders::System();
    // Starting from a copy of the system answers keeps every answer not overridden below the same
    // as the machine's.
    base::PlatformFolders scratch = machine;
    // The lambdas capture copies of the paths, so they do not read Slot later. Folder answers end
    // in "/", while the process path has none.
    scratch.applicationBaseFolder = [dir = f.program.string()] { return dir + "/"; };
    scratch.processPath = [file = f.programFile.string()] { return file; };
    scratch.applicationName = [] { return std::string("quirvane"); };
    scratch.tempFolder = [dir = f.temp.string()] { return dir + "/"; };
    base::PlatformFolders::ReplaceSystem(std::move(scratch));
}

void ScratchProgramEnvironment::TearDown() {
    std::error_code ec;
    // Errors are swallowed into ec. Only the scratch root is removed; the replaced platform
    // answers stay in place.
    fs::remove_all(Slot().root, ec);
}

}  // namespace qv::test
