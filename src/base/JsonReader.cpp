/*
 * Turns JSON text into a JsonValue tree by driving a Boost.JSON basic_parser with a handler that
 * builds nodes from the parser's events. ParseJson sets the options, feeds the whole text in one
 * final call, and turns a parser error or leftover input into JsonReadError. The handler keeps
 * open arrays and objects on a stack of frames, gathers string, key and number text piece by piece
 * in one buffer, and attaches each finished value to the top frame, or makes it the root when no
 * frame is open.
 */
#include "base/JsonReader.h"

#include <boost/json/basic_parser_impl.hpp>

#include <optional>

#include "base/JsonReadError.h"

namespace qv::base {

namespace {

namespace json = boost::json;

// Builds the document as the parser reports it. Containers under
// construction live on a stack; a finished value goes to its parent.
class DomBuilder {
  public:
    // The parser reads these limits from its handler; the largest size_t leaves object, array, key
    // and string length unbounded, so only the depth set in ParseJson limits a document.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }

    bool on_array_begin(json::error_code&) {
        // The pending key moves into the frame so that, when the array closes, it goes into its
        // parent under that key; an array nested in an array carries an empty key.
        frames_.push_back(Frame{JsonValue::MakeArray(), std::move(key_)});
        return true;
    }
    bool on_array_end(std::size_t, json::error_code&) { return CloseFrame(); }
    bool on_object_begin(json::error_code&) {
        frames_.push_back(Frame{JsonValue::MakeObject(), std::move(key_)});
        return true;
    }
    bool on_object_end(std::size_t, json::error_code&) { return CloseFrame(); }

    // The parser may split a string into several parts; they collect in text_ until on_string
    // brings the last, so parts "ab" then "c" give "abc".
    bool on_string_part(std::string_view s, std::size_t, json::error_code&) {
        text_.append(s);
        return true;
    }
    bool on_string(std::string_view s, std::size_t, json::error_code&) {
        text_.append(s);
        return Add(JsonValue::MakeString(TakeText()));
    }
    bool on_key_part(std::string_view s, std::size_t, json::error_code&) {
        text_.append(s);
        return true;
    }
    bool on_key(std::string_view s, std::size_t, json::error_code&) {
        text_.append(s);
        key_ = TakeText();
        return true;
    }
    bool on_number_part(std::string_view s, json::error_code&) {
        text_.append(s);
        return true;
    }
    // The parsed numeric value is dropped and the text kept as written, so "1.50" stays "1.50" and
    // large integers lose no digits.
    bool on_int64(std::int64_t, std::string_view s, json::error_code&) { return AddNumber(s); }
    bool on_uint64(std::uint64_t, std::string_view s, json::error_code&) { return AddNumber(s); }
    bool on_double(double, std::string_view s, json::error_code&) { return AddNumber(s); }
    bool on_bool(bool b, json::error_code&) { return Add(JsonValue::MakeBool(b)); }
    bool on_null(json::error_code&) { return Add(JsonValue()); }
    bool on_comment_part(std::string_view, json::error_code&) { return true; }
    bool on_comment(std::string_view, json::error_code&) { return true; }

    JsonValue TakeRoot() { return std::move(*root_); }

  private:
    struct Frame {
        JsonValue container;
        std::string key;  // the key under which the container goes into its parent
    };

    std::string TakeText() {
        std::string out = std::move(text_);
        // A moved-from string has no set contents; clearing leaves text_ empty for the next token.
        text_.clear();
        return out;
    }

    bool AddNumber(std::string_view s) {
        text_.append(s);
        return Add(JsonValue::MakeNumber(TakeText()));
    }

    bool Add(JsonValue value) {
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (auto& top = frames_.back().container; top.IsArray()) {
            top.AsArray().push_back(std::move(value));
        } else {
            top.AsObject().emplace_back(std::move(key_), std::move(value));
            // Clearing after the move makes key_ empty for the next member.
            key_.clear();
        }
        return true;
    }

    bool CloseFrame() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        // Restoring the container's own key lets Add place it in its parent: in {"a":[1]} the
        // array's frame holds "a", and on its end the pair ("a",[1]) joins the object.
        key_ = std::move(frame.key);
        return Add(std::move(frame.container));
    }

    std::vector<Frame> frames_;
    std::string text_;
    std::string key_;
    std::optional<JsonValue> root_;
};

}  // namespace

JsonValue ParseJson(std::string_view text) {
    json::parse_options options;
    options.allow_comments = true;
    options.allow_trailing_commas = true;
    options.max_depth = kJsonMaxDepth;

    json::basic_parser<DomBuilder> parser(options);
    json::error_code ec;
    // With more set to false the text is the whole input; used counts the bytes read, which is
    // also the offset given in an error message.
    std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (ec) {
        throw JsonReadError("Invalid JSON at offset " + std::to_string(used) + ": " + ec.message());
    }
    if (used != text.size()) {
        throw JsonReadError("Invalid JSON at offset " + std::to_string(used) +
                            ": content after the value");
    }
    return parser.handler().TakeRoot();
}

}  // namespace qv::base
