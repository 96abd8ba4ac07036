/*
 * Picks the argument set for an edition date. Each entry's yyyyMMdd version is parsed, and entries
 * that are null, blank or unparsable are skipped. The valid ones are sorted newest first, and the
 * first version not after the date is chosen. Refusals carry a status and message instead of
 * throwing. The only exception is a null newspaper, which throws.
 */
#include "core/ArgsVersionMatch.h"

#include <algorithm>
#include <vector>

#include "base/ArgumentError.h"
#include "base/Text.h"

namespace qv::core {

namespace {

// Every refusal leaves Args and MatchedVersion empty; only OutOfValidity also sets
// EarliestVersion.
ArgsVersionMatchResult Refusal(ArgsVersionMatchStatus status, std::string message) {
    ArgsVersionMatchResult result;
    result.Status = status;
    result.Message = std::move(message);
    return result;
}

}  // namespace

// Forwards to the three-argument overload with the real current date, which that overload takes as
// a parameter.
ArgsVersionMatchResult ArgsVersionMatch::Match(const NewspaperConfig* newspaper,
                                               base::CalendarDate date) {
    return Match(newspaper, date, base::Today());
}

ArgsVersionMatchResult ArgsVersionMatch::Match(const NewspaperConfig* newspaper,
                                               base::CalendarDate date, base::CalendarDate today) {
    if (newspaper == nullptr) throw base::ArgumentError::Required("newspaper");
    if (!newspaper->args || newspaper->args->empty()) {
        return Refusal(ArgsVersionMatchStatus::NoArgs,
                       "No args are configured for this newspaper.");
    }
    // This check runs before any version is parsed, so a future date is refused even when every
    // version is invalid.
    if (date > today) {
        return Refusal(ArgsVersionMatchStatus::FutureDate,
                       "Can not Enter a Date later than Today!");
    }

    struct Candidate {
        const ArgsConfig* args;
        base::CalendarDate version;
    };
    std::vector<Candidate> candidates;
    for (const auto& entry : *newspaper->args) {
        // A null entry is passed over like a set without a valid version.
        if (!entry || base::IsBlank(entry->version)) continue;
        if (auto version = base::ParseYyyyMmDd(base::Trim(*entry->version))) {
            candidates.push_back({&*entry, *version});
        }
    }
    if (candidates.empty()) {
        return Refusal(ArgsVersionMatchStatus::Invalid,
                       "All args.version are invalid (not yyyyMMdd).");
    }

    // Newest first; among equal dates the first in document order wins.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.version > b.version; });
    // After the descending sort the last candidate is the oldest.
    base::CalendarDate earliest = candidates.back().version;
    if (date < earliest) {
        auto result = Refusal(ArgsVersionMatchStatus::OutOfValidity,
                              "Sorry, " + base::FormatIsoDate(date) +
                                  " is beyond the period of validity, please Check.");
        result.EarliestVersion = earliest;
        return result;
    }
    // find_if always succeeds here because date is at least the earliest version. Example:
    // versions 20240101 and 20240601 with date 20240315 sort to [20240601, 20240101], and 20240101
    // is chosen.
    const auto& chosen = *std::find_if(candidates.begin(), candidates.end(),
                                       [&](const Candidate& c) { return c.version <= date; });
    ArgsVersionMatchResult result;
    result.Status = ArgsVersionMatchStatus::Matched;
    result.Args = *chosen.args;
    result.MatchedVersion = chosen.version;
    result.EarliestVersion = earliest;
    return result;
}

}  // namespace qv::core
