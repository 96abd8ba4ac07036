#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::base {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

// A JSON document node. Objects keep their members in document order,
// repeated names included; numbers keep their text exactly as written.
class JsonValue {
  public:
    struct Number {
        std::string text;
        friend bool operator==(const Number&, const Number&) = default;
    };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() = default;
    static JsonValue MakeBool(bool value) { return JsonValue(value); }
    static JsonValue MakeNumber(std::string text) { return JsonValue(Number{std::move(text)}); }
    static JsonValue MakeString(std::string text) { return JsonValue(std::move(text)); }
    static JsonValue MakeArray(Array items = {}) { return JsonValue(std::move(items)); }
    static JsonValue MakeObject(Object members = {}) { return JsonValue(std::move(members)); }

    JsonKind Kind() const noexcept { return static_cast<JsonKind>(value_.index()); }
    bool IsNull() const noexcept { return Kind() == JsonKind::Null; }
    bool IsObject() const noexcept { return Kind() == JsonKind::Object; }
    bool IsArray() const noexcept { return Kind() == JsonKind::Array; }
    bool IsString() const noexcept { return Kind() == JsonKind::String; }

    bool AsBool() const { return std::get<bool>(value_); }
    const std::string& NumberText() const { return std::get<Number>(value_).text; }
    const std::string& AsString() const { return std::get<std::string>(value_); }
    const Array& AsArray() const { return std::get<Array>(value_); }
    Array& AsArray() { return std::get<Array>(value_); }
    const Object& AsObject() const { return std::get<Object>(value_); }
    Object& AsObject() { return std::get<Object>(value_); }

    // The value of the last member with this exact name, as lookups see a
    // repeated name; null when absent or not an object.
    const JsonValue* Find(std::string_view name) const noexcept;

    friend bool operator==(const JsonValue&, const JsonValue&) = default;

  private:
    template <typename T>
    explicit JsonValue(T&& v) : value_(std::forward<T>(v)) {}

    // Order matches JsonKind.
    std::variant<std::monostate, bool, Number, std::string, Array, Object> value_;
};

}  // namespace qv::base
