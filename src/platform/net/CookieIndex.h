#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::platform {

// The keys of the cookies a store holds, by domain, each domain's in the
// order its cookies were first set: enough to choose which cookies go when
// the store passes a bound, without reading the store itself.
class CookieIndex {
  public:
    // What tells one cookie from another (letter case aside).
    struct Key {
        std::string Domain;  // without a leading dot
        bool IncludeSubdomains = false;
        std::string Path;
        std::string Name;
    };

    // Adds key after the others of its domain, unless it is held already (a
    // cookie set again keeps its place).
    void Add(Key key);
    void Remove(const Key& key);
    void Clear() noexcept;
    std::size_t Size() const noexcept { return size_; }

    // Takes out and returns the keys past the bounds: each domain's oldest
    // past perDomain, then, while more than total are left, the oldest of the
    // domain that holds the most. Work in proportion to the domains added to
    // since the last call and to the keys taken out.
    std::vector<Key> TakeOverBounds(std::size_t total, std::size_t perDomain);

  private:
    static std::string DomainOf(const Key& key);
    static std::string IdentityOf(const Key& key);
    void Erase(std::list<Key>& cookies, std::list<Key>::iterator at);

    std::unordered_map<std::string, std::list<Key>> domains_;
    std::unordered_map<std::string, std::list<Key>::iterator> held_;
    std::vector<std::string> addedTo_;  // domains added to since TakeOverBounds
    std::size_t size_ = 0;
};

}  // namespace qv::platform
