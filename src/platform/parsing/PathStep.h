#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// The steps of a parsed JSON path. A path is an ordered list of steps; each
// step is applied to every element of the current selection.
namespace qv::platform {

enum class FilterKind : std::int32_t {
    StringEquals = 0,
    NumberEquals = 1,
    NumberGreater = 2,
    NumberGreaterOrEqual = 3,
    NumberLess = 4,
    NumberLessOrEqual = 5,
    BoolEquals = 6,
};

// The value of an object's property Name; "*" stands for every property value.
class PropertyStep {
  public:
    explicit PropertyStep(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const noexcept { return name_; }
    friend bool operator==(const PropertyStep&, const PropertyStep&) = default;

  private:
    std::string name_;
};

// The array's item at a 0-based position.
class ArrayIndexStep {
  public:
    explicit ArrayIndexStep(std::int32_t index) noexcept : index_(index) {}
    std::int32_t Index() const noexcept { return index_; }
    friend bool operator==(const ArrayIndexStep&, const ArrayIndexStep&) = default;

  private:
    std::int32_t index_;
};

// Every item of an array.
class ArrayWildcardStep {
  public:
    friend bool operator==(const ArrayWildcardStep&, const ArrayWildcardStep&) = default;
};

// The array's items that are objects whose property PropertyName passes the
// test of Kind. PropertyName is never empty.
class ArrayFilterStep {
  public:
    static ArrayFilterStep StringEquals(std::string propertyName, std::string value) {
        ArrayFilterStep step(std::move(propertyName), FilterKind::StringEquals);
        step.stringValue_ = std::move(value);
        return step;
    }
    // kind is one of the number kinds.
    static ArrayFilterStep Number(std::string propertyName, FilterKind kind, double value) {
        ArrayFilterStep step(std::move(propertyName), kind);
        step.numericValue_ = value;
        return step;
    }
    static ArrayFilterStep BoolEquals(std::string propertyName, bool value) {
        ArrayFilterStep step(std::move(propertyName), FilterKind::BoolEquals);
        step.boolValue_ = value;
        return step;
    }

    const std::string& PropertyName() const noexcept { return propertyName_; }
    FilterKind Kind() const noexcept { return kind_; }
    // Present for StringEquals only.
    const std::optional<std::string>& StringValue() const noexcept { return stringValue_; }
    double NumericValue() const noexcept { return numericValue_; }
    bool BoolValue() const noexcept { return boolValue_; }

    bool IsNumeric() const noexcept {
        return kind_ >= FilterKind::NumberEquals && kind_ <= FilterKind::NumberLessOrEqual;
    }
    bool IsBoolean() const noexcept { return kind_ == FilterKind::BoolEquals; }

    friend bool operator==(const ArrayFilterStep&, const ArrayFilterStep&) = default;

  private:
    ArrayFilterStep(std::string propertyName, FilterKind kind) noexcept
        : propertyName_(std::move(propertyName)), kind_(kind) {}

    std::string propertyName_;
    FilterKind kind_;
    std::optional<std::string> stringValue_;
    double numericValue_ = 0;
    bool boolValue_ = false;
};

// One step of a path; evaluation tests which kind it is.
using PathStep = std::variant<PropertyStep, ArrayIndexStep, ArrayWildcardStep, ArrayFilterStep>;

}  // namespace qv::platform
