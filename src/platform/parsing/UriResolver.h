#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// Resolves references against one absolute base address by RFC 3986 and
// writes the results in one canonical form, so that equal addresses give
// equal texts: scheme and host in lower case, percent-encodings normalised,
// no default or empty port, "." and ".." segments resolved, an empty path
// under a host written "/", the fragment kept.
class UriResolver {
  public:
    // Longest reference resolved. uriparser keeps a record of some forty
    // bytes per path segment, so a reference of tiny segments costs twenty
    // times its length; real addresses run to a few hundred bytes, and
    // browsers take up to 2 MB.
    static constexpr std::size_t kMaxReferenceBytes = std::size_t{1} << 20;

    // nullopt unless the trimmed text, after EncodeForUri, is an absolute
    // address (one with a scheme).
    static std::optional<UriResolver> TryCreate(std::string_view baseUrl);

    UriResolver(UriResolver&&) noexcept;
    UriResolver& operator=(UriResolver&&) noexcept;
    ~UriResolver();

    // The canonical absolute address of the reference; nullopt when it
    // cannot be read as an address, names a web scheme without a host or is
    // longer than kMaxReferenceBytes.
    std::optional<std::string> Resolve(std::string_view reference) const;

    // Percent-encodes the bytes that may not stand in an address (blanks,
    // controls, non-ASCII, "<>\"\\^`{|}", a "%" that starts no escape, a
    // second "#", brackets outside the host), leaving the rest as written.
    static std::string EncodeForUri(std::string_view text);

  private:
    struct State;
    explicit UriResolver(std::unique_ptr<State> state) noexcept;

    std::unique_ptr<State> state_;
};

}  // namespace qv::platform
