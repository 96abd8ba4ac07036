/*
 * Keeps one configuration document per process, read on first use into a function-local slot
 * together with the newspaper codes listed under "$.newspapers[*].code". Each session's
 * constructor builds its own settings from that shared text.
 */
#include "cli/ui/DownloadContext.h"

#include <memory>
#include <mutex>

#include "engine/config/ConfigLoadService.h"
#include "platform/parsing/JsonQuery.h"

namespace qv::cli {

namespace {

struct LoadedDocument {
    std::string configJson;
    DownloadContext::CodeSet knownCodes;
};

std::unique_ptr<const LoadedDocument>& Slot() {
    static std::unique_ptr<const LoadedDocument> document;
    return document;
}

// Both members or neither: a failed load leaves nothing behind, so the next
// use reads the file as it is then.
const LoadedDocument& Document() {
    auto& slot = Slot();
    if (!slot) {
        auto loaded = std::make_unique<LoadedDocument>();
        loaded->configJson = engine::ConfigLoadService::PraseConfigFile();
        // Codes go into the set with its case-insensitive hash and equality, so two entries that
        // differ only in case are stored once.
        for (auto& code :
             platform::JsonQuery::SelectStringsFromJson(loaded->configJson, "$.newspapers[*].code"))
            loaded->knownCodes.insert(std::move(code));
        slot = std::move(loaded);
    }
    return *slot;
}

}  // namespace

// Members initialise in declaration order, so ProductCode is set before Config uses it and Today
// before StatusDate copies it. The first session's ConfigJson() call loads the document, and a
// load failure leaves this constructor by exception.
DownloadContext::DownloadContext(std::string productCode)
    : ProductCode(std::move(productCode)),
      Config(engine::ConfigLoadService::Load(ConfigJson(), ProductCode)),
      Today(base::Today()),
      StatusDate(Today) {}

const std::string& DownloadContext::ConfigJson() {
    return Document().configJson;
}

const DownloadContext::CodeSet& DownloadContext::KnownCodes() {
    return Document().knownCodes;
}

// Only the slot is cleared, so references returned earlier by ConfigJson or KnownCodes no longer
// refer to anything.
void DownloadContext::ResetForTesting() {
    Slot().reset();
}

}  // namespace qv::cli
