/*
 * Fetches the page files of one edition. Download first checks its arguments, then builds one wget
 * client from the effective settings, with the task's own values taking precedence. It hands that
 * client to UrlListBuildService, which runs the parse tasks and fills named address lists. The
 * "fileUrls" list is then fetched in order into the working folder, using names from PageFileName.
 * Each position either adds a saved path or joins a failed list that every progress report shares.
 * Pauses come every WaitEvery files through the injected wait function, and refusals noted by the
 * builder or by this loop travel into the result.
 */
#include "engine/download/DownloadService.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/ArgumentError.h"
#include "base/OperationCanceledError.h"
#include "base/Text.h"
#include "engine/download/UrlListBuildService.h"
#include "platform/collections/DictionaryMergeHelper.h"
#include "platform/net/WgetClient.h"

namespace qv::engine {

namespace {

// Only this list is downloaded; any other list the parse tasks build is ignored here.
constexpr std::string_view kFileUrls = "fileUrls";
constexpr std::string_view kDefaultFileType = "pdf";

// Page files may only land directly in the working folder: a value that
// names another folder is refused rather than followed.
bool IsSafeNamePart(std::string_view text) {
    // The view is built with length 3 so the embedded NUL is one of the searched characters; a
    // plain literal would end before it. "ABC" and "pdf" pass, while "a/b" and "a\b" are refused.
    return text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void ThrowIfCancelled(const std::stop_token& ct) {
    if (ct.stop_requested()) throw base::OperationCanceledError();
}

// Uses the task's fileType when it is present and not blank; otherwise uses "pdf".
std::string FileTypeOf(const core::ArgsConfig& args) {
    if (args.downloadTasks && !base::IsBlank(args.downloadTasks->fileType)) {
        return *args.downloadTasks->fileType;  // as written: neither trimmed nor lower-cased
    }
    return std::string(kDefaultFileType);
}

// Disposes the edition's client on every way out.
struct ClientLease {
    platform::WgetClient& client;
    ~ClientLease() { client.Dispose(); }
};

}  // namespace

core::DownloadResult DownloadService::Download(const core::EffectiveConfig* cfg,
                                               const core::ArgsConfig* argsConfig,
                                               const std::optional<std::string>& prodCodeUpper,
                                               base::CalendarDate date,
                                               const std::optional<std::string>& prodCodeTempPath,
                                               const ProgressSink& progress, std::stop_token ct) {
    // This overload takes its pauses from WaitCancellable.
    return Download(cfg, argsConfig, prodCodeUpper, date, prodCodeTempPath, progress, std::move(ct),
                    WaitCancellable);
}

core::DownloadResult DownloadService::Download(const core::EffectiveConfig* cfg,
                                               const core::ArgsConfig* argsConfig,
                                               const std::optional<std::string>& prodCodeUpper,
                                               base::CalendarDate date,
                                               const std::optional<std::string>& prodCodeTempPath,
                                               const ProgressSink& progress, std::stop_token ct,
                                               const WaitFunction& wait) {
    if (cfg == nullptr) throw base::ArgumentError::Required("cfg");
    if (argsConfig == nullptr) throw base::ArgumentError::Required("argsConfig");
    if (base::IsBlank(prodCodeUpper)) throw base::ArgumentError::Required("prodCodeUpper");
    if (base::IsBlank(prodCodeTempPath)) throw base::ArgumentError::Required("prodCodeTempPath");

    // The code is trimmed and upper-cased before the check, so " abc " is named "ABC" in every
    // page file.
    const std::string code = base::ToUpperInvariant(base::Trim(*prodCodeUpper));
    if (!IsSafeNamePart(code)) {
        throw base::ArgumentError(
            "prodCodeUpper", "prodCodeUpper \"" + code + "\" cannot be part of a page-file name.");
    }
    const std::string fileType = FileTypeOf(*argsConfig);
    if (!IsSafeNamePart(fileType)) {
        throw base::ArgumentError(
            "argsConfig",
            "fileType \"" + fileType + "\" would place page files outside the working folder.");
    }

    const std::filesystem::path folder(*prodCodeTempPath);
    // Does nothing when the folder already exists; a failure to create it is passed on as a
    // filesystem error.
    std::filesystem::create_directories(folder);

    const auto& global = cfg->Global();
    // The timeout comes from cfg; every other setting comes from argsConfig when set and from the
    // global settings otherwise.
    platform::WgetClient client(
        cfg->TimeoutSeconds(), argsConfig->followRedirects.value_or(global.followRedirects),
        argsConfig->maxRedirects.value_or(global.maxRedirects),
        argsConfig->loadCookies.value_or(global.loadCookies),
        argsConfig->ignoreCertificateErrors.value_or(global.ignoreCertificateErrors));
    // Declared after client, so it is destroyed first and Dispose runs before the client's own
    // destructor, on return, on any thrown error and on cancellation.
    ClientLease lease{client};
    client.SetRetries(cfg->Retries());
    client.SetSkipIfExists(false);

    // The builder fetches its lists with this same client, so the page requests and the list
    // requests share the same redirect, cookie and certificate settings.
    auto context = UrlListBuildService::Build(cfg, argsConfig, date, &client, ct);

    const auto it = context.Lists().find(kFileUrls);
    if (it != context.Lists().end() && it->second.size() > kMaxEditionPages) {
        context.NoteRefusal(
            "The edition lists " + base::FormatInteger(static_cast<long long>(it->second.size())) +
            " page addresses, more than " +
            base::FormatInteger(static_cast<long long>(kMaxEditionPages)) + "; none was fetched.");
    }
    // Three cases end here: the list is missing, the list is empty, or it is longer than
    // kMaxEditionPages. Each gives a result with no files, and a sink gets one report with Success
    // false, so it still learns that the edition ended.
    if (it == context.Lists().end() || it->second.empty() || it->second.size() > kMaxEditionPages) {
        if (progress) {
            core::DownloadProgress empty;
            empty.Success = false;
            progress(empty);
        }
        core::DownloadResult none;
        none.SetRefusal(context.RefusalSummary());
        return none;
    }
    const auto& addresses = it->second;
    // The list holds at most kMaxEditionPages entries at this point, so the count fits in 32 bits.
    const auto total = static_cast<std::int32_t>(addresses.size());

    const auto headers = platform::DictionaryMergeHelper::Merge(
        global.requestHeaders,
        argsConfig->downloadTasks ? argsConfig->downloadTasks->requestHeaders : std::nullopt, true);
    std::vector<std::string> saved;
    saved.reserve(addresses.size());
    // The list is shared, so every report points at the same list and still sees positions that
    // fail after it was sent.
    auto failed = std::make_shared<core::FailedIndexList>();

    const auto waitEvery = cfg->WaitEvery();
    const auto waitSeconds = cfg->WaitSeconds();
    // Positions start at 1 and are the same numbers used in the page-file names and in the failed
    // list.
    for (std::int32_t position = 1; position <= total; ++position) {
        ThrowIfCancelled(ct);
        const auto& address = addresses[static_cast<std::size_t>(position - 1)];
        // A blank address counts as failed without any request being made, and it sends no
        // progress report.
        if (base::IsBlank(address)) {
            failed->Add(position);
            continue;
        }
        // For example, code ABC, date 2024-01-05, position 3 and type pdf give
        // folder/ABC_20240105003.pdf.
        const auto target = (folder / PageFileName(code, date, position, fileType)).string();
        const auto result = client.Run(address, headers, std::nullopt, target, ct);
        const bool ok = result.IsSuccess() && result.OutputPath() && !result.OutputPath()->empty();
        if (ok) {
            // The path saved is the one the client reports, not the target that was computed here.
            saved.push_back(*result.OutputPath());
        } else {
            failed->Add(position);
            if (result.Refusal()) {
                context.NoteRefusal("Page " + base::FormatInteger(position) +
                                    " was not saved: " + *result.Refusal());
            }
        }

        if (progress) {
            core::DownloadProgress report;
            // Index counts the files saved so far, not the position. After five attempts with one
            // failure it is 4, while Total stays the length of the list.
            report.Index = static_cast<std::int32_t>(saved.size());
            report.Total = total;
            report.FailedIndexs = failed;
            report.TargetFile = target;
            // Success is the client's own verdict, so it can differ from ok when no output path
            // came back.
            report.Success = result.IsSuccess();
            report.StatusCode = result.StatusCode();
            report.Error = result.ErrorMessage();
            progress(report);
        }

        // The pause needs both settings to be at least 1 and is never taken after the last page.
        // With waitEvery 3 and total 7, the waits come after positions 3 and 6.
        if (waitEvery >= 1 && waitSeconds >= 1 && position < total && position % waitEvery == 0) {
            wait(std::chrono::seconds(waitSeconds), ct);
        }
    }
    // The total counts every listed position, failures included.
    core::DownloadResult result(std::move(saved), total);
    result.SetRefusal(context.RefusalSummary());
    return result;
}

std::string DownloadService::PageFileName(const std::string& code, base::CalendarDate date,
                                          std::int32_t position, const std::string& fileType) {
    // The position is padded to at least three digits, so 7 becomes "007"; kMaxEditionPages keeps
    // it from ever needing four.
    return code + "_" + base::FormatYyyyMmDd(date) + base::FormatInteger(position, 3) + "." +
           fileType;
}

void DownloadService::WaitCancellable(std::chrono::seconds duration, std::stop_token ct) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is never true, so the wait ends only when the duration runs out or a stop is
    // requested on ct. The predicate also absorbs spurious wakeups; the check that follows tells a
    // timeout apart from a cancellation.
    wake.wait_for(lock, ct, duration, [] { return false; });
    ThrowIfCancelled(ct);
}

}  // namespace qv::engine
