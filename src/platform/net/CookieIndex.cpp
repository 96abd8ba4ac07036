/*
 * Indexes cookie keys by lower-cased domain. domains_ holds each domain's keys in a list in
 * insertion order, held_ maps an identity string to the list position for duplicate checks and
 * removal, and addedTo_ records the domains added to since the last trim. TakeOverBounds first
 * trims each recorded domain to perDomain keys, oldest first. It then removes the oldest key of
 * the largest domain until size_ fits total and returns every removed key.
 */
#include "platform/net/CookieIndex.h"

#include <utility>

#include "base/Text.h"

namespace qv::platform {

std::string CookieIndex::DomainOf(const Key& key) {
    return base::ToLowerInvariant(key.Domain);
}

// Example: domain "Example.com" with subdomains, path "/a" and name "b" give
// "example.com\t1\t2\t/ab"; the length 2 keeps this apart from path "/ab" with an empty name.
std::string CookieIndex::IdentityOf(const Key& key) {
    // Tabs cannot occur in a domain; the path and name are told apart by
    // their lengths.
    return DomainOf(key) + (key.IncludeSubdomains ? "\t1\t" : "\t0\t") +
           std::to_string(key.Path.size()) + "\t" + base::ToLowerInvariant(key.Path) +
           base::ToLowerInvariant(key.Name);
}

void CookieIndex::Add(Key key) {
    std::string identity = IdentityOf(key);
    // A key whose identity is already held is ignored, and the first one stays.
    if (held_.count(identity) != 0) return;
    std::string domain = DomainOf(key);
    auto& cookies = domains_[domain];
    cookies.push_back(std::move(key));
    // List iterators stay valid through other inserts and erases, so held_ can keep them.
    held_.emplace(std::move(identity), std::prev(cookies.end()));
    // A domain may appear here more than once; later passes find it already trimmed.
    addedTo_.push_back(std::move(domain));
    ++size_;
}

void CookieIndex::Remove(const Key& key) {
    auto found = held_.find(IdentityOf(key));
    if (found == held_.end()) return;
    auto domain = domains_.find(DomainOf(key));
    auto at = found->second;
    held_.erase(found);
    domain->second.erase(at);
    --size_;
    if (domain->second.empty()) domains_.erase(domain);
}

void CookieIndex::Clear() noexcept {
    domains_.clear();
    held_.clear();
    addedTo_.clear();
    size_ = 0;
}

// Removes the key from held_ as well and updates size_, keeping the three in step.
void CookieIndex::Erase(std::list<Key>& cookies, std::list<Key>::iterator at) {
    held_.erase(IdentityOf(*at));
    cookies.erase(at);
    --size_;
}

std::vector<CookieIndex::Key> CookieIndex::TakeOverBounds(std::size_t total,
                                                          std::size_t perDomain) {
    std::vector<Key> taken;
    for (const auto& name : addedTo_) {
        auto domain = domains_.find(name);
        if (domain == domains_.end()) continue;
        auto& cookies = domain->second;
        while (cookies.size() > perDomain) {
            taken.push_back(cookies.front());
            Erase(cookies, cookies.begin());
        }
    }
    addedTo_.clear();
    // Ties go to the earliest domain in domains_'s iteration order, since only a strictly larger
    // list replaces largest.
    while (size_ > total) {
        auto largest = domains_.begin();
        for (auto d = domains_.begin(); d != domains_.end(); ++d) {
            if (d->second.size() > largest->second.size()) largest = d;
        }
        taken.push_back(largest->second.front());
        Erase(largest->second, largest->second.begin());
        if (largest->second.empty()) domains_.erase(largest);
    }
    return taken;
}

}  // namespace qv::platform
