/*
 * Parses JSON into a flat tape of 8-byte nodes in document order, with Boost.JSON's basic_parser
 * calling TapeBuilder for each token. Each callback pushes a node into chunked Storage; a
 * container gets a placeholder when it opens, which Close fills with the index past its last node
 * and its item count, so JsonElement can skip a whole subtree in one step. Texts are offsets
 * either into the borrowed input or into an owned buffer, both addressed in one combined offset
 * space.
 */
#include "base/JsonDocument.h"

#include <boost/json/basic_parser_impl.hpp>

#include <limits>

#include "base/JsonLimitError.h"
#include "base/JsonReadError.h"

namespace qv::base {

namespace json_document_detail {

// Nodes must stay two 32-bit words, which the memory bound in the class comment relies on.
static_assert(sizeof(Node) == 8);

// Six kinds fit in the top 3 bits, leaving sizes up to 2^29 - 1 (536,870,911) below them.
constexpr unsigned kSizeBits = 29;
constexpr std::uint32_t kMaxSize = (std::uint32_t{1} << kSizeBits) - 1;

// Example: a String of 5 bytes at offset 10 gives value 10 and kindAndSize 3 << 29 | 5; size must
// be at most kMaxSize, as otherwise it runs into the kind bits.
constexpr Node MakeNode(JsonKind kind, std::uint32_t value, std::uint32_t size) noexcept {
    return Node{value, static_cast<std::uint32_t>(kind) << kSizeBits | size};
}
constexpr JsonKind KindOf(const Node& node) noexcept {
    return static_cast<JsonKind>(node.kindAndSize >> kSizeBits);
}
constexpr std::uint32_t SizeOf(const Node& node) noexcept {
    return node.kindAndSize & kMaxSize;
}

// Nodes live in fixed-size chunks, so a growing document never copies the
// nodes it already has (no reallocation peak on large inputs).
struct Storage {
    // 32,768 nodes, 256 KiB, per chunk; At splits an index by shift and mask, so index 40,000 is
    // chunk 1, slot 7,232.
    static constexpr unsigned kChunkBits = 15;
    static constexpr std::uint64_t kChunkSize = std::uint64_t{1} << kChunkBits;

    std::vector<std::unique_ptr<Node[]>> chunks;
    std::uint64_t size = 0;
    // The text space: the borrowed input first, then the owned texts.
    std::string_view borrowed;
    std::string owned;  // unescaped strings, member names and number texts, back to back

    const Node& At(std::uint64_t i) const noexcept {
        return chunks[i >> kChunkBits][i & (kChunkSize - 1)];
    }
    Node& At(std::uint64_t i) noexcept { return chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }

    // A chunk is added when the slot about to be written is the first of a chunk; it is left
    // uninitialised because each slot is written before anything reads it.
    std::uint64_t Push(const Node& node) {
        if (size > std::numeric_limits<std::uint32_t>::max()) {
            throw JsonLimitError("The JSON document has too many values.");
        }
        if ((size & (kChunkSize - 1)) == 0) {
            chunks.push_back(std::make_unique_for_overwrite<Node[]>(kChunkSize));
        }
        At(size) = node;
        return size++;
    }

    // Offsets below the borrowed length point into the input, the rest into owned after
    // subtracting that length: with 100 borrowed bytes, offset 104 is owned[4].
    std::string_view Text(const Node& node) const noexcept {
        std::size_t offset = node.value;
        std::size_t length = SizeOf(node);
        if (offset < borrowed.size()) return borrowed.substr(offset, length);
        return std::string_view(owned).substr(offset - borrowed.size(), length);
    }
};

}  // namespace json_document_detail

namespace {

namespace json = boost::json;
using json_document_detail::KindOf;
using json_document_detail::kMaxSize;
using json_document_detail::MakeNode;
using json_document_detail::Node;
using json_document_detail::SizeOf;
using json_document_detail::Storage;

// Marks that no partial text is being gathered in owned.
constexpr std::uint64_t kNoText = std::numeric_limits<std::uint64_t>::max();

// The parser calls these members as it meets each token, and returning true lets it go on; the
// static max sizes make the parser itself refuse strings and containers too large for a node.
class TapeBuilder {
  public:
    static constexpr std::size_t max_object_size = kMaxSize;
    static constexpr std::size_t max_array_size = kMaxSize;
    static constexpr std::size_t max_key_size = kMaxSize;
    static constexpr std::size_t max_string_size = kMaxSize;

    explicit TapeBuilder(Storage& storage) : storage_(storage) {}

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }

    bool on_array_begin(json::error_code&) { return Open(JsonKind::Array); }
    bool on_array_end(std::size_t n, json::error_code&) { return Close(n); }
    bool on_object_begin(json::error_code&) { return Open(JsonKind::Object); }
    bool on_object_end(std::size_t n, json::error_code&) { return Close(n); }

    // Parts come when a string, key or number arrives in pieces; they gather in owned, and the
    // closing call adds the last piece through Text.
    bool on_string_part(std::string_view s, std::size_t, json::error_code&) { return Part(s); }
    bool on_string(std::string_view s, std::size_t, json::error_code&) {
        return Text(s, JsonKind::String);
    }
    bool on_key_part(std::string_view s, std::size_t, json::error_code&) { return Part(s); }
    bool on_key(std::string_view s, std::size_t, json::error_code&) {
        return Text(s, JsonKind::String);
    }
    bool on_number_part(std::string_view s, json::error_code&) { return Part(s); }
    bool on_int64(std::int64_t, std::string_view s, json::error_code&) {
        return Text(s, JsonKind::Number);
    }
    bool on_uint64(std::uint64_t, std::string_view s, json::error_code&) {
        return Text(s, JsonKind::Number);
    }
    bool on_double(double, std::string_view s, json::error_code&) {
        return Text(s, JsonKind::Number);
    }
    bool on_bool(bool b, json::error_code&) {
        storage_.Push(MakeNode(JsonKind::Bool, b ? 1 : 0, 0));
        return true;
    }
    bool on_null(json::error_code&) {
        storage_.Push(MakeNode(JsonKind::Null, 0, 0));
        return true;
    }
    bool on_comment_part(std::string_view, json::error_code&) { return true; }
    bool on_comment(std::string_view, json::error_code&) { return true; }

  private:
    // Pushes a placeholder and remembers its index; the container's children are then pushed
    // directly after it.
    bool Open(JsonKind kind) {
        open_.push_back(storage_.Push(MakeNode(kind, 0, 0)));
        return true;
    }

    // The node count now is the index just past the container's last descendant. Example: [1,[2]]
    // gives nodes 0 array, 1 number, 2 array, 3 number; the inner array closes with value 4 and
    // size 1, the outer with value 4 and size 2.
    bool Close(std::size_t n) {
        Node& node = storage_.At(open_.back());
        open_.pop_back();
        // n is bounded by max_*_size; the node count by Push.
        node = MakeNode(KindOf(node), static_cast<std::uint32_t>(storage_.size),
                        static_cast<std::uint32_t>(n));
        return true;
    }

    // start_ records where the current text began in owned and is set only by its first part.
    bool Part(std::string_view s) {
        if (start_ == kNoText) start_ = storage_.owned.size();
        storage_.owned.append(s);
        return true;
    }

    // A text that came in one piece and lies wholly inside the borrowed input keeps its place
    // there; otherwise it is appended to owned and its offset shifted past the borrowed length.
    // Resetting start_ lets the next text begin afresh.
    bool Text(std::string_view s, JsonKind kind) {
        const auto& in = storage_.borrowed;
        std::uint64_t offset = 0;
        std::uint64_t length = s.size();
        if (start_ == kNoText && !in.empty() && s.data() >= in.data() &&
            s.data() + s.size() <= in.data() + in.size()) {
            offset = static_cast<std::uint64_t>(s.data() - in.data());
        } else {
            Part(s);
            offset = in.size() + start_;
            length = storage_.owned.size() - start_;
            start_ = kNoText;
        }
        // The length must fit in the 29 size bits and the end offset in 32 bits.
        if (length > kMaxSize || offset + length > std::numeric_limits<std::uint32_t>::max()) {
            throw JsonLimitError("The JSON document is too large.");
        }
        storage_.Push(
            MakeNode(kind, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)));
        return true;
    }

    Storage& storage_;
    std::vector<std::uint64_t> open_;
    std::uint64_t start_ = kNoText;
};

}  // namespace

// Nothing is borrowed, so every text, plain strings and numbers included, is copied into owned.
JsonDocument JsonDocument::Parse(std::string_view text) {
    auto storage = std::make_unique<Storage>();
    // Unescaped texts are never longer than the document, so the store is
    // allocated once; pages it does not use are never touched.
    storage->owned.reserve(text.size());
    return Build(std::move(storage), text);
}

JsonDocument JsonDocument::ParseBorrowing(std::string_view text) {
    auto storage = std::make_unique<Storage>();
    storage->borrowed = text;
    return Build(std::move(storage), text);
}

// With more set to false write_some treats the input as complete; depth overflow becomes
// JsonLimitError, any other parse error JsonReadError with the offset reached, and unread bytes
// after the value are refused too.
JsonDocument JsonDocument::Build(std::unique_ptr<Storage> storage, std::string_view text) {
    json::parse_options options;
    options.allow_comments = true;
    options.allow_trailing_commas = true;
    options.max_depth = kJsonMaxDepth;

    json::basic_parser<TapeBuilder> parser(options, *storage);
    json::error_code ec;
    std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (ec == json::error::too_deep) {
        throw JsonLimitError("The JSON document nests values more than " +
                             std::to_string(kJsonMaxDepth) + " levels deep.");
    }
    if (ec) {
        throw JsonReadError("Invalid JSON at offset " + std::to_string(used) + ": " + ec.message());
    }
    if (used != text.size()) {
        throw JsonReadError("Invalid JSON at offset " + std::to_string(used) +
                            ": content after the value");
    }
    return JsonDocument(std::move(storage));
}

JsonDocument::JsonDocument(std::unique_ptr<Storage> storage) noexcept
    : storage_(std::move(storage)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

// A successful parse always pushes the root value first, so it is node 0.
JsonElement JsonDocument::Root() const noexcept {
    return JsonElement(storage_.get(), 0);
}

const Node& JsonElement::node() const noexcept {
    return storage_->At(index_);
}

std::string_view JsonElement::text() const noexcept {
    return storage_->Text(node());
}

// A container jumps past its whole subtree by its stored end index; any other node is followed
// directly by its sibling.
std::uint64_t JsonElement::NextSibling() const noexcept {
    const Node& n = node();
    const JsonKind kind = KindOf(n);
    return kind == JsonKind::Array || kind == JsonKind::Object ? n.value : index_ + 1;
}

JsonKind JsonElement::Kind() const noexcept {
    return KindOf(node());
}

bool JsonElement::AsBool() const noexcept {
    return IsBool() && node().value != 0;
}

std::string_view JsonElement::NumberText() const noexcept {
    return IsNumber() ? text() : std::string_view();
}

std::string_view JsonElement::AsString() const noexcept {
    return IsString() ? text() : std::string_view();
}

std::size_t JsonElement::Size() const noexcept {
    return IsArray() || IsObject() ? SizeOf(node()) : 0;
}

JsonElement::Range<JsonElement::ItemIterator> JsonElement::Items() const noexcept {
    if (!IsArray()) return {};
    return {ItemIterator(JsonElement(storage_, index_ + 1), SizeOf(node())), ItemIterator()};
}

JsonElement::Range<JsonElement::MemberIterator> JsonElement::Members() const noexcept {
    if (!IsObject()) return {};
    return {MemberIterator(JsonElement(storage_, index_ + 1), SizeOf(node())), MemberIterator()};
}

// Keeps scanning to the end, overwriting found, which is how the last of repeated names wins; the
// lookup is linear in the member count.
std::optional<JsonElement> JsonElement::Find(std::string_view name) const noexcept {
    std::optional<JsonElement> found;
    for (const auto& member : Members()) {
        if (member.name == name) found = member.value;
    }
    return found;
}

// On its last step it does not move, so an exhausted iterator equals the default end, as equality
// compares only remaining.
JsonElement::ItemIterator& JsonElement::ItemIterator::operator++() noexcept {
    if (--remaining_ != 0) current_ = JsonElement(current_.storage_, current_.NextSibling());
    return *this;
}

// The value node sits directly after its name node.
JsonMember JsonElement::MemberIterator::operator*() const noexcept {
    return JsonMember{name_.text(), JsonElement(name_.storage_, name_.index_ + 1)};
}

// Steps over the value's whole subtree to land on the next name node.
JsonElement::MemberIterator& JsonElement::MemberIterator::operator++() noexcept {
    if (--remaining_ != 0) {
        JsonElement value(name_.storage_, name_.index_ + 1);
        name_ = JsonElement(name_.storage_, value.NextSibling());
    }
    return *this;
}

}  // namespace qv::base
