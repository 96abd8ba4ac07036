/*
 * Reads the update document into a LatestConfigInfo with the shared record rules, using the field
 * table below for its exact JSON keys.
 */
#include "core/UpdateJsonContext.h"

#include "core/JsonRecordReader.h"

namespace qv::core::json_record {

// Only these five keys are read; any other member of the object is skipped.
template <>
struct RecordFields<LatestConfigInfo> {
    using R = LatestConfigInfo;
    static constexpr auto kFields = std::tuple{
        Field{"configVersion", &R::configVersion},
        Field{"minSoftwareVersion", &R::minSoftwareVersion},
        Field{"configUrl", &R::configUrl},
        Field{"configMd5", &R::configMd5},
        Field{"releaseNotes", &R::releaseNotes},
    };
};

}  // namespace qv::core::json_record

namespace qv::core {

std::optional<qv::core::LatestConfigInfo> UpdateJsonContext::LatestConfigInfo(
    std::string_view json) {
    // Returns nothing when the document root is null; a root that is not an object throws
    // JsonReadError.
    return json_record::ReadDocument<qv::core::LatestConfigInfo>(json);
}

}  // namespace qv::core
