#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::base {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

// Deeper nesting is refused, so that no document can exhaust the stack of a
// recursive reader.
inline constexpr std::size_t kJsonMaxDepth = 64;

namespace json_document_detail {

// One value or member name of a parsed document, 8 bytes. Nodes are stored in
// document order: a container's items (or name/value pairs) follow it directly.
struct Node {
    // text: offset in the document's text space; container: index after its
    // last node; bool: 0 or 1
    std::uint32_t value;
    // kind in the top 3 bits; below them a text's byte length or a container's
    // count of items or members
    std::uint32_t kindAndSize;
};

struct Storage;

}  // namespace json_document_detail

struct JsonMember;

// A read-only view of one value inside a JsonDocument; valid as long as the
// document lives. Accessors of another kind answer false, empty or zero.
class JsonElement {
  public:
    class ItemIterator;
    class MemberIterator;
    template <typename It>
    struct Range {
        It first;
        It last;
        It begin() const noexcept { return first; }
        It end() const noexcept { return last; }
    };

    JsonKind Kind() const noexcept;
    bool IsNull() const noexcept { return Kind() == JsonKind::Null; }
    bool IsObject() const noexcept { return Kind() == JsonKind::Object; }
    bool IsArray() const noexcept { return Kind() == JsonKind::Array; }
    bool IsString() const noexcept { return Kind() == JsonKind::String; }
    bool IsNumber() const noexcept { return Kind() == JsonKind::Number; }
    bool IsBool() const noexcept { return Kind() == JsonKind::Bool; }

    bool AsBool() const noexcept;
    // The number's text exactly as written in the document.
    std::string_view NumberText() const noexcept;
    // The string's value, unescaped.
    std::string_view AsString() const noexcept;

    // Items of an array or members of an object; 0 for anything else.
    std::size_t Size() const noexcept;
    Range<ItemIterator> Items() const noexcept;
    Range<MemberIterator> Members() const noexcept;

    // The value of the last member with this exact name, as lookups see a
    // repeated name; none when absent or not an object.
    std::optional<JsonElement> Find(std::string_view name) const noexcept;

    friend bool operator==(const JsonElement&, const JsonElement&) = default;

  private:
    friend class JsonDocument;
    JsonElement(const json_document_detail::Storage* storage, std::uint64_t index) noexcept
        : storage_(storage), index_(index) {}
    const json_document_detail::Node& node() const noexcept;
    std::string_view text() const noexcept;
    std::uint64_t NextSibling() const noexcept;

    const json_document_detail::Storage* storage_;
    std::uint64_t index_;
};

struct JsonMember {
    std::string_view name;
    JsonElement value;
};

class JsonElement::ItemIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = JsonElement;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JsonElement;

    ItemIterator() noexcept : current_(nullptr, 0), remaining_(0) {}
    JsonElement operator*() const noexcept { return current_; }
    ItemIterator& operator++() noexcept;
    ItemIterator operator++(int) noexcept {
        auto copy = *this;
        ++*this;
        return copy;
    }
    friend bool operator==(const ItemIterator& a, const ItemIterator& b) noexcept {
        return a.remaining_ == b.remaining_;
    }

  private:
    friend class JsonElement;
    ItemIterator(JsonElement first, std::size_t remaining) noexcept
        : current_(first), remaining_(remaining) {}
    JsonElement current_;
    std::size_t remaining_;
};

class JsonElement::MemberIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = JsonMember;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JsonMember;

    MemberIterator() noexcept : name_(nullptr, 0), remaining_(0) {}
    JsonMember operator*() const noexcept;
    MemberIterator& operator++() noexcept;
    MemberIterator operator++(int) noexcept {
        auto copy = *this;
        ++*this;
        return copy;
    }
    friend bool operator==(const MemberIterator& a, const MemberIterator& b) noexcept {
        return a.remaining_ == b.remaining_;
    }

  private:
    friend class JsonElement;
    MemberIterator(JsonElement name, std::size_t remaining) noexcept
        : name_(name), remaining_(remaining) {}
    JsonElement name_;  // the member's name node; its value node follows it
    std::size_t remaining_;
};

// A parsed, read-only JSON document in a compact form (8 bytes per value or
// member name, plus the unescaped text). Reading rules: line and block
// comments skipped, trailing commas allowed, at most kJsonMaxDepth levels of
// nesting, exactly one value; members in document order, repeated names
// kept, numbers as written. Limits: 4 GiB of text, 512 MiB per string,
// 512 Mi items per array or object. The form costs at most four times the
// text (a value takes two bytes at the least), so no bound on the count of
// values is needed below the readers' body limits.
class JsonDocument {
  public:
    // Throws JsonReadError; JsonLimitError for a document past a bound.
    static JsonDocument Parse(std::string_view text);
    // As Parse, but strings without escapes and numbers are read in place
    // instead of copied: text must outlive the document and its elements.
    static JsonDocument ParseBorrowing(std::string_view text);

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    // Elements stay valid when the document is moved, not after it is gone.
    JsonElement Root() const noexcept;

  private:
    explicit JsonDocument(std::unique_ptr<json_document_detail::Storage> storage) noexcept;
    static JsonDocument Build(std::unique_ptr<json_document_detail::Storage> storage,
                              std::string_view text);
    std::unique_ptr<json_document_detail::Storage> storage_;
};

}  // namespace qv::base
