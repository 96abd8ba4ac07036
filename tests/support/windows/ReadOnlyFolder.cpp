#include "support/ReadOnlyFolder.h"

namespace qv::test {

// Windows has no folder permission that a test can simply take away (the
// read-only attribute does not stop new entries), so the tests that need one
// skip here.
ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

ReadOnlyFolder::~ReadOnlyFolder() = default;

}  // namespace qv::test
