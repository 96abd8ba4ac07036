/*
 * Builds a Shell Link file in memory. Build writes the fixed header, then one link information
 * block chosen by the shape of the target path, then the optional strings in their fixed order,
 * and ends with an empty terminal block. All output goes through one Bytes buffer that appends
 * little-endian integers. Each of the two link-info writers first reserves its size field and
 * patches it once its content is written. Text arrives as UTF-8, is turned into UTF-16 once, and
 * from that into an ANSI form wherever the format also wants one.
 */
#include "platform/sys/ShellLinkWriter.h"

#include <stdexcept>
#include <string_view>

#include "base/Text.h"

namespace qv::platform {

namespace {

// LinkFlags
constexpr std::uint32_t kHasLinkInfo = 0x00000002;
constexpr std::uint32_t kHasName = 0x00000004;
constexpr std::uint32_t kHasWorkingDir = 0x00000010;
constexpr std::uint32_t kHasArguments = 0x00000020;
constexpr std::uint32_t kHasIconLocation = 0x00000040;
constexpr std::uint32_t kIsUnicode = 0x00000080;

// LinkInfoFlags
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x00000001;
constexpr std::uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x00000002;

constexpr std::uint32_t kFileAttributeArchive = 0x00000020;
constexpr std::uint32_t kShowNormal = 0x00000001;
constexpr std::uint32_t kDriveUnknown = 0;
constexpr std::uint32_t kDriveFixed = 3;

constexpr std::uint32_t kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046, in its stored byte order.
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Appends little-endian values to a growing string. Take moves the contents out, so it is meant to
// be called once, at the end.
class Bytes {
  public:
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Low byte first: U16(0x1234) appends 0x34, then 0x12.
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Raw(std::string_view bytes) { out_.append(bytes); }
    void Zeros(std::size_t n) { out_.append(n, '\0'); }
    // Overwrites a 32-bit field written earlier.
    void PatchU32(std::size_t at, std::uint32_t v) {
        // The field must already have been written, so at + 3 has to lie below Size().
        for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    std::size_t Size() const noexcept { return out_.size(); }
    std::string Take() { return std::move(out_); }

  private:
    std::string out_;
};

// Decodes one code point per step through base::DecodeUtf8, relying on it to move pos forward, and
// turns a negative result into U+FFFD. Code points from U+10000 become a surrogate pair. For
// U+1F600, 0xF600 remains after the subtraction; the high unit is 0xD800 + 0x3D = 0xD83D and the
// low unit is 0xDC00 + 0x200 = 0xDE00.
std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::int32_t cp = base::DecodeUtf8(utf8, pos);
        if (cp < 0) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The ANSI form of a path: exact for ASCII; other characters cannot be
// represented without knowing the code page and become '?', the Unicode form
// then being the one that counts.
std::string ToAnsi(std::u16string_view text) {
    std::string out;
    // A surrogate pair yields a single '?', because only its high half reaches push_back.
    for (char16_t c : text) {
        if (c >= 0xDC00 && c <= 0xDFFF) continue;  // second half of a pair
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

// Decides whether the Unicode forms of the link information are written; a single unit at or above
// 0x80 is enough.
bool IsAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// The terminating zero unit is needed inside LinkInfo, while StringData is counted and written
// without one.
void WriteUtf16(Bytes& out, std::u16string_view text, bool terminate) {
    for (char16_t c : text) out.U16(static_cast<std::uint16_t>(c));
    if (terminate) out.U16(0);
}

// Always zero-terminated, so an empty text writes the single zero byte used for empty suffixes.
void WriteAnsi(Bytes& out, std::string_view text) {
    out.Raw(text);
    out.U8(0);
}

// A StringData structure: a count of UTF-16 code units, then the units.
void WriteStringData(Bytes& out, const std::string& utf8, const char* what) {
    auto text = ToUtf16(utf8);
    // The limit is checked after conversion because it counts UTF-16 units, so a character above
    // U+FFFF counts twice.
    if (text.size() > 0xFFFF) throw std::invalid_argument(std::string(what) + " is too long");
    out.U16(static_cast<std::uint16_t>(text.size()));
    WriteUtf16(out, text, false);
}

// Needs two leading separators of either kind and at least one unit after them. A bare pair of
// separators is not treated as UNC and goes to the local writer.
bool IsUncPath(std::u16string_view path) {
    return path.size() > 2 && (path[0] == u'\\' || path[0] == u'/') &&
           (path[1] == u'\\' || path[1] == u'/');
}

// Accepts only an ASCII letter followed by ':'; the result decides nothing but the drive type
// stored in the VolumeID.
bool HasDriveLetter(std::u16string_view path) {
    return path.size() >= 2 && path[1] == u':' &&
           ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

// Splits "\\server\share\rest" into "\\server\share" and "rest".
void SplitUnc(std::u16string_view path, std::u16string& share, std::u16string& suffix) {
    auto isSep = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // For "\\srv\sh\a\b", pos stops at the separator after "srv", steps over it, then stops at the
    // separator after "sh". The share becomes "\\srv\sh" and the suffix "a\b". Only the share has
    // its '/' turned into '\'. Without a share part, the whole path becomes the share and the
    // suffix is empty.
    std::size_t pos = 2;
    while (pos < path.size() && !isSep(path[pos])) ++pos;  // server
    if (pos < path.size()) ++pos;
    while (pos < path.size() && !isSep(path[pos])) ++pos;  // share
    share.assign(path.substr(0, pos));
    for (auto& c : share) {
        if (c == u'/') c = u'\\';
    }
    suffix.assign(pos < path.size() ? path.substr(pos + 1) : std::u16string_view());
}

void WriteLocalLinkInfo(Bytes& out, std::u16string_view path) {
    const bool unicode = !IsAscii(path);
    // Seven 32-bit fields make 0x1C bytes; the two Unicode offsets add eight more, giving 0x24.
    const std::uint32_t headerSize = unicode ? 0x24 : 0x1C;
    const std::string ansiPath = ToAnsi(path);

    const std::size_t start = out.Size();
    const std::uint32_t volumeIdSize = 0x10 + 1;  // header and an empty label
    const std::uint32_t volumeIdOffset = headerSize;
    // All offsets count from the start of this LinkInfo. For the ASCII path "C:\a": the VolumeID
    // sits at 28, the base path at 45, and the suffix at 45 + 5 = 50.
    const std::uint32_t basePathOffset = volumeIdOffset + volumeIdSize;
    const auto suffixOffset = static_cast<std::uint32_t>(basePathOffset + ansiPath.size() + 1);
    // The Unicode base path follows the one-byte empty ANSI suffix. The Unicode suffix follows the
    // path's units and their terminator, at two bytes each.
    const std::uint32_t basePathUnicodeOffset = suffixOffset + 1;
    const auto suffixUnicodeOffset =
        static_cast<std::uint32_t>(basePathUnicodeOffset + 2 * (path.size() + 1));

    out.U32(0);  // LinkInfoSize, patched below
    out.U32(headerSize);
    out.U32(kVolumeIdAndLocalBasePath);
    out.U32(volumeIdOffset);
    out.U32(basePathOffset);
    out.U32(0);  // no CommonNetworkRelativeLink
    out.U32(suffixOffset);
    if (unicode) {
        out.U32(basePathUnicodeOffset);
        out.U32(suffixUnicodeOffset);
    }
    // VolumeID
    out.U32(volumeIdSize);
    // Paths with a drive letter are stored as fixed drives; anything else as unknown.
    out.U32(HasDriveLetter(path) ? kDriveFixed : kDriveUnknown);
    out.U32(0);     // serial number
    out.U32(0x10);  // volume label offset
    out.U8(0);      // empty label
    // The strings are written in the order their offsets were computed above: base path, empty
    // suffix, then the two Unicode forms.
    WriteAnsi(out, ansiPath);
    WriteAnsi(out, "");
    if (unicode) {
        WriteUtf16(out, path, true);
        WriteUtf16(out, u"", true);
    }
    // The size counts from the LinkInfoSize field itself; for "C:\a" it is 28 + 17 + 5 + 1 = 51.
    out.PatchU32(start, static_cast<std::uint32_t>(out.Size() - start));
}

void WriteNetworkLinkInfo(Bytes& out, std::u16string_view path) {
    std::u16string share, suffix;
    SplitUnc(path, share, suffix);
    // Unicode is decided on the whole path, so the share and the suffix get their Unicode forms
    // together or not at all.
    const bool unicode = !IsAscii(path);
    const std::uint32_t headerSize = unicode ? 0x24 : 0x1C;
    const std::string ansiShare = ToAnsi(share);
    const std::string ansiSuffix = ToAnsi(suffix);

    // The share name follows the CommonNetworkRelativeLink header, which is five 32-bit fields
    // (0x14), or seven (0x1C) with the two Unicode offsets.
    const std::uint32_t netNameOffset = unicode ? 0x1C : 0x14;
    std::uint32_t linkSize = netNameOffset + static_cast<std::uint32_t>(ansiShare.size() + 1);
    const std::uint32_t netNameUnicodeOffset = linkSize;
    if (unicode) linkSize += static_cast<std::uint32_t>(2 * (share.size() + 1));

    const std::size_t start = out.Size();
    const std::uint32_t linkOffset = headerSize;
    // The suffix comes right after the link structure. For ASCII "\\srv\sh\a": linkSize is 20 + 9
    // = 29, the suffix offset is 28 + 29 = 57, and the total size is 59.
    const std::uint32_t suffixOffset = linkOffset + linkSize;
    const auto suffixUnicodeOffset =
        static_cast<std::uint32_t>(suffixOffset + ansiSuffix.size() + 1);

    out.U32(0);  // LinkInfoSize, patched below
    out.U32(headerSize);
    out.U32(kCommonNetworkRelativeLinkAndPathSuffix);
    out.U32(0);  // no VolumeID
    out.U32(0);  // no LocalBasePath
    out.U32(linkOffset);
    out.U32(suffixOffset);
    if (unicode) {
        // There is no local base path, so its Unicode offset stays zero.
        out.U32(0);
        out.U32(suffixUnicodeOffset);
    }
    // CommonNetworkRelativeLink
    out.U32(linkSize);
    out.U32(0);  // neither device name nor provider type given
    out.U32(netNameOffset);
    out.U32(0);  // device name offset
    out.U32(0);  // network provider type
    if (unicode) {
        out.U32(netNameUnicodeOffset);
        out.U32(0);
    }
    WriteAnsi(out, ansiShare);
    if (unicode) WriteUtf16(out, share, true);
    WriteAnsi(out, ansiSuffix);
    if (unicode) WriteUtf16(out, suffix, true);
    out.PatchU32(start, static_cast<std::uint32_t>(out.Size() - start));
}

}  // namespace

// An empty target is refused before anything is written. Every other string sets its flag only
// when non-empty, so an empty value is simply left out.
std::string ShellLinkWriter::Build(const ShellLink& link) {
    if (link.targetPath.empty()) throw std::invalid_argument("targetPath is required.");
    const auto target = ToUtf16(link.targetPath);

    // Both flags are always set, because every target goes through a LinkInfo block and StringData
    // is always written as UTF-16.
    std::uint32_t flags = kHasLinkInfo | kIsUnicode;
    if (!link.description.empty()) flags |= kHasName;
    if (!link.workingDirectory.empty()) flags |= kHasWorkingDir;
    if (!link.arguments.empty()) flags |= kHasArguments;
    if (!link.iconLocation.empty()) flags |= kHasIconLocation;

    Bytes out;
    // ShellLinkHeader
    out.U32(kHeaderSize);
    out.Raw(std::string_view(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid));
    out.U32(flags);
    out.U32(kFileAttributeArchive);
    out.Zeros(3 * 8);  // creation, access and write times: unknown
    out.U32(0);        // target size: unknown
    // A negative index keeps its two's-complement bits; for example, -1 is stored as 0xFFFFFFFF.
    out.U32(static_cast<std::uint32_t>(link.iconIndex));
    out.U32(kShowNormal);
    out.U16(0);  // no hot key
    // These ten zero bytes bring the header to kHeaderSize: 4 + 16 + 4 + 4 + 24 + 4 + 4 + 4 + 2 +
    // 10 = 76.
    out.Zeros(2 + 4 + 4);

    // The UNC test runs on the UTF-16 form, the same form the writers receive.
    if (IsUncPath(target)) {
        WriteNetworkLinkInfo(out, target);
    } else {
        WriteLocalLinkInfo(out, target);
    }

    // StringData, in the order the format fixes.
    if (flags & kHasName) WriteStringData(out, link.description, "description");
    if (flags & kHasWorkingDir) WriteStringData(out, link.workingDirectory, "workingDirectory");
    if (flags & kHasArguments) WriteStringData(out, link.arguments, "arguments");
    if (flags & kHasIconLocation) WriteStringData(out, link.iconLocation, "iconLocation");

    out.U32(0);  // TerminalBlock: no extra data
    return out.Take();
}

}  // namespace qv::platform
