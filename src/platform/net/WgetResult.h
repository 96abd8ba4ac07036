#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::platform {

// The outcome of one fetch of WgetClient::Run; immutable once built.
class WgetResult {
  public:
    // Every member at once; the computed ones (IsHttpSuccess, IsSuccess) follow from these.
    struct Fields {
        std::optional<std::int32_t> StatusCode;
        bool SkippedBecauseFileExists = false;
        std::optional<std::string> ErrorMessage;
        std::optional<std::string> OutputPath;
        std::optional<std::vector<std::uint8_t>> BodyBytes;
        std::optional<std::string> BodyText;
        std::int32_t AttemptCount = 0;
        std::optional<std::string> Refusal;
    };

    explicit WgetResult(Fields fields) : f_(std::move(fields)) {}

    // Status of the last response any attempt received; absent when none arrived or skipped.
    const std::optional<std::int32_t>& StatusCode() const noexcept { return f_.StatusCode; }
    bool IsHttpSuccess() const noexcept {
        return f_.StatusCode && *f_.StatusCode >= 200 && *f_.StatusCode <= 299;
    }
    // File mode: no request because the target existed and skipping was asked for.
    bool SkippedBecauseFileExists() const noexcept { return f_.SkippedBecauseFileExists; }
    // What callers test: skipped, or a 2xx without an error text.
    bool IsSuccess() const noexcept {
        return f_.SkippedBecauseFileExists ||
               (IsHttpSuccess() && (!f_.ErrorMessage || f_.ErrorMessage->empty()));
    }
    const std::optional<std::string>& ErrorMessage() const noexcept { return f_.ErrorMessage; }
    // File mode: the target path when saved or skipped.
    const std::optional<std::string>& OutputPath() const noexcept { return f_.OutputPath; }
    // Memory mode: the body of the last response read, whatever its status.
    const std::optional<std::vector<std::uint8_t>>& BodyBytes() const noexcept {
        return f_.BodyBytes;
    }
    // Memory mode: BodyBytes as UTF-8, invalid sequences replaced by U+FFFD.
    const std::optional<std::string>& BodyText() const noexcept { return f_.BodyText; }
    // Number of the attempt that ended the fetch; 0 when skipped.
    std::int32_t AttemptCount() const noexcept { return f_.AttemptCount; }
    // Why a bound of the client refused the body of the attempt that ended
    // the fetch (its size, how far it grew when decoded, or how slowly it
    // came), in one sentence; absent when no bound refused it. ErrorMessage
    // then holds the same text with the attempt.
    const std::optional<std::string>& Refusal() const noexcept { return f_.Refusal; }

  private:
    Fields f_;
};

}  // namespace qv::platform
