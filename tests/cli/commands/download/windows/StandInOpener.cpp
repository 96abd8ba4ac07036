#include "cli/commands/download/StandInOpener.h"

#include <stdexcept>

#include "cli/commands/download/windows/ShellFileType.h"

namespace qv::cli::test {

// The .pdf type's open command appends "0 TAB 1 TAB <file>" to the record;
// the redirection comes first, so the file's name cannot be taken for one.
struct StandInOpener::Installed {
    explicit Installed(const std::filesystem::path& record)
        : type(L".pdf", L"QuirvaneTest.StandInOpener",
               L"\"" + SystemCommandInterpreter() + L"\" /c >>\"" + record.wstring() +
                   L"\" echo 0\t1\t%1") {
        if (!type.Ok()) throw std::runtime_error("cannot register the stand-in opener");
    }
    ShellFileType type;
};

StandInOpener::StandInOpener()
    : record_(dir_ / "calls.txt"), installed_(std::make_unique<Installed>(record_)) {}

StandInOpener::~StandInOpener() = default;

}  // namespace qv::cli::test
