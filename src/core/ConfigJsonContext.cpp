/*
 * Pairs the JSON property names of each configuration record with the member they fill. The two
 * public readers hand these tables to json_record::ReadDocument. ArgsConfig nests ParseTaskConfig
 * and DownloadTaskConfig, and NewspaperConfig nests ArgsConfig through args. So every nested
 * record type needs its own specialisation here as well.
 */
#include "core/ConfigJsonContext.h"

#include "core/JsonRecordReader.h"

namespace qv::core::json_record {

// Download tasks carry only a file type and request headers.
template <>
struct RecordFields<DownloadTaskConfig> {
    using R = DownloadTaskConfig;
    static constexpr auto kFields = std::tuple{
        Field{"fileType", &R::fileType},
        Field{"requestHeaders", &R::requestHeaders},
    };
};

// "post-data" is the one hyphenated key; renaming it to match the member would change the expected
// JSON. nnPadWidth here belongs to each parse task, separate from the ArgsConfig field of the same
// name.
template <>
struct RecordFields<ParseTaskConfig> {
    using R = ParseTaskConfig;
    static constexpr auto kFields = std::tuple{
        Field{"mode", &R::mode},
        Field{"returnType", &R::returnType},
        Field{"target", &R::target},
        Field{"requestHeaders", &R::requestHeaders},
        Field{"post-data", &R::postData},
        Field{"replacePattern", &R::replacePattern},
        Field{"replaceValue", &R::replaceValue},
        Field{"unwrapComments", &R::unwrapComments},
        Field{"fieldPattern", &R::fieldPattern},
        Field{"urlRule", &R::urlRule},
        Field{"nnFrom", &R::nnFrom},
        Field{"nnPadWidth", &R::nnPadWidth},
        Field{"nnDefault", &R::nnDefault},
        Field{"key", &R::key},
        Field{"jsonPath", &R::jsonPath},
    };
};

// Time-out, retries and waits appear at three levels: here, in NewspaperConfig and in
// GlobalConfig.
template <>
struct RecordFields<ArgsConfig> {
    using R = ArgsConfig;
    static constexpr auto kFields = std::tuple{
        Field{"version", &R::version},
        Field{"nnPadWidth", &R::nnPadWidth},
        Field{"parseTasks", &R::parseTasks},
        Field{"downloadTasks", &R::downloadTasks},
        Field{"timeoutSeconds", &R::timeoutSeconds},
        Field{"retries", &R::retries},
        Field{"waitEvery", &R::waitEvery},
        Field{"waitSeconds", &R::waitSeconds},
        Field{"followRedirects", &R::followRedirects},
        Field{"maxRedirects", &R::maxRedirects},
        Field{"loadCookies", &R::loadCookies},
        Field{"ignoreCertificateErrors", &R::ignoreCertificateErrors},
    };
};

// args holds the dated argument sets that ArgsVersionMatch chooses from.
template <>
struct RecordFields<NewspaperConfig> {
    using R = NewspaperConfig;
    static constexpr auto kFields = std::tuple{
        Field{"name", &R::name},
        Field{"code", &R::code},
        Field{"maxPreviousDays", &R::maxPreviousDays},
        Field{"args", &R::args},
        Field{"timeoutSeconds", &R::timeoutSeconds},
        Field{"retries", &R::retries},
        Field{"waitEvery", &R::waitEvery},
        Field{"waitSeconds", &R::waitSeconds},
    };
};

// The global section also uses the "post-data" spelling and carries the redirect, cookie and
// certificate switches.
template <>
struct RecordFields<GlobalConfig> {
    using R = GlobalConfig;
    static constexpr auto kFields = std::tuple{
        Field{"autoDownload", &R::autoDownload},
        Field{"autoOpen", &R::autoOpen},
        Field{"autoCreateShortcut", &R::autoCreateShortcut},
        Field{"timeoutSeconds", &R::timeoutSeconds},
        Field{"retries", &R::retries},
        Field{"waitEvery", &R::waitEvery},
        Field{"waitSeconds", &R::waitSeconds},
        Field{"requestHeaders", &R::requestHeaders},
        Field{"post-data", &R::postData},
        Field{"followRedirects", &R::followRedirects},
        Field{"maxRedirects", &R::maxRedirects},
        Field{"loadCookies", &R::loadCookies},
        Field{"ignoreCertificateErrors", &R::ignoreCertificateErrors},
    };
};

}  // namespace qv::core::json_record

namespace qv::core {

// The qualified return type is needed because the member function's name hides the record type of
// the same name.
std::optional<qv::core::GlobalConfig> ConfigJsonContext::GlobalConfig(std::string_view json) {
    return json_record::ReadDocument<qv::core::GlobalConfig>(json);
}

std::optional<qv::core::NewspaperConfig> ConfigJsonContext::NewspaperConfig(std::string_view json) {
    return json_record::ReadDocument<qv::core::NewspaperConfig>(json);
}

}  // namespace qv::core
