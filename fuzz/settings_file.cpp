// libFuzzer target: the user's Settings.txt with any content, read from a
// file in a folder of this process. Reading never throws; each key takes the
// file's value or keeps its own default, whatever the other keys' defaults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "engine/config/QvSettingsLoader.h"

namespace {

// The value read with default d, given the reads with all-false and all-true
// defaults: the file's value when both agree, else the default.
bool Expected(bool withFalse, bool withTrue, bool d) {
    return withFalse == withTrue ? withFalse : d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qv::engine::QvSettingsLoader;
    const auto path =
        qv::fuzz::ProcessTempDir::WriteFile("Settings.txt", qv::fuzz::AsText(data, size));
    auto [a0, b0, c0] = QvSettingsLoader::ReadFlags(path, false, false, false);
    auto [a1, b1, c1] = QvSettingsLoader::ReadFlags(path, true, true, true);
    if ((a0 && !a1) || (b0 && !b1) || (c0 && !c1)) __builtin_trap();
    auto [a, b, c] = QvSettingsLoader::ReadFlags(path, true, false, true);
    if (a != Expected(a0, a1, true) || b != Expected(b0, b1, false) ||
        c != Expected(c0, c1, true)) {
        __builtin_trap();
    }
    return 0;
}
