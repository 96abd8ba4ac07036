// libFuzzer target: configuration loading from decrypted text. The first
// line is the newspaper code, the rest the document, read by Load and by
// each record reader. Only the documented errors may leave them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "base/ArgumentError.h"
#include "base/JsonReadError.h"
#include "core/ConfigJsonContext.h"
#include "core/UpdateJsonContext.h"
#include "engine/config/ConfigLoadError.h"
#include "engine/config/ConfigLoadService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [code, json] = qv::fuzz::SplitFirstLine(qv::fuzz::AsText(data, size));
    // No settings file: the document's switches stand.
    static const std::string settings = (qv::fuzz::ProcessTempDir::Path() / "none.txt").string();
    try {
        (void)qv::engine::ConfigLoadService::Load(json, code.empty() ? "QV" : code, settings);
    } catch (const qv::engine::ConfigLoadError&) {
    } catch (const qv::base::ArgumentError&) {
    }
    try {
        (void)qv::core::ConfigJsonContext::GlobalConfig(json);
    } catch (const qv::base::JsonReadError&) {
    }
    try {
        (void)qv::core::ConfigJsonContext::NewspaperConfig(json);
    } catch (const qv::base::JsonReadError&) {
    }
    try {
        (void)qv::core::UpdateJsonContext::LatestConfigInfo(json);
    } catch (const qv::base::JsonReadError&) {
    }
    return 0;
}
