#pragma once

#include <optional>
#include <span>
#include <string>

namespace qv::cli {

// The program's entry and the one place where errors that end it are caught.
class Program {
  public:
    Program() = delete;

    // Returns when the download command completes (exit code 0). An error
    // that ends the program ends the process here, through ConsoleUI::ExitUI,
    // after its message and a key press: an application error with its own
    // exit code, any other error with ExitCodeUnexpected.
    static void Main(std::span<const std::optional<std::string>> args);
    static void Main(int argc, const char* const* argv);

    static constexpr int ExitCodeUnexpected = 1;
};

}  // namespace qv::cli
