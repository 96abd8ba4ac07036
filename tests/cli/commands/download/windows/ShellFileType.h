#pragma once

#include <string>

namespace qv::cli::test {

// A file type registered for a test while the object lives: files ending in
// extension open with command (the shell's "open" verb, %1 the file). Written
// to the user's own classes, as on Windows, and to the merged root, the only
// one wine reads; removed from both when the object goes.
class ShellFileType {
  public:
    ShellFileType(std::wstring extension, std::wstring typeName, const std::wstring& command);
    ~ShellFileType();
    ShellFileType(const ShellFileType&) = delete;
    ShellFileType& operator=(const ShellFileType&) = delete;

    // Whether the registration took in at least one of the two places.
    bool Ok() const noexcept { return ok_; }

  private:
    std::wstring extension_;
    std::wstring typeName_;
    bool ok_ = false;
};

// The full path of the system's cmd.exe.
std::wstring SystemCommandInterpreter();

}  // namespace qv::cli::test
