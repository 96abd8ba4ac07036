#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::base {

// A map from header name to value, names compared ordinally ignoring case
// (or, when made so, ordinally with case), kept in insertion order. Setting
// an existing name keeps its first spelling and replaces the value.
class HeaderMap {
  public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;
    enum class NameComparison { IgnoreCase, Ordinal };

    HeaderMap() = default;
    HeaderMap(std::initializer_list<Entry> entries);
    explicit HeaderMap(NameComparison comparison) noexcept : comparison_(comparison) {}

    NameComparison Comparison() const noexcept { return comparison_; }
    void Reserve(std::size_t count) { entries_.reserve(count); }

    void Set(std::string_view name, std::string value);
    bool Remove(std::string_view name);
    const std::string* Find(std::string_view name) const noexcept;
    bool Contains(std::string_view name) const noexcept { return Find(name) != nullptr; }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

  private:
    bool SameName(std::string_view a, std::string_view b) const noexcept;

    std::vector<Entry> entries_;
    NameComparison comparison_ = NameComparison::IgnoreCase;
};

}  // namespace qv::base
