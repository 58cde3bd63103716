// Pass criteria on a verdict: at most so many, or so great a share, missing, doubled, unknown or
// reordered, and at least a rate of arrivals. None given, the verdict passes only where nothing
// is missing, doubled or unknown; a criterion not given keeps that limit, or none for the order
// and the rate.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "shapes/FixedText.h"
#include "shapes/Records.h"
#include "texts/AnsiText.h"

namespace vesk::cli {

// A limit as an option gives it: a count, or with "%" a percentage.
struct TLimit {
    bool Given = false;
    double Value = 0;
    bool Percent = false;
    bool operator==(const TLimit&) const = default;
};

struct TCriteria {
    TLimit Missing, Duplicates, Unknown, Reordered;
    double MinRate = 0;  // datagrams a second, from the first arrival to the last; 0 for none
    std::string Junit;   // the JUnit file written at the end; empty for none
    // Any limit was given, so that each is said after the totals.
    bool Given() const noexcept {
        return Missing.Given || Duplicates.Given || Unknown.Given || Reordered.Given || MinRate > 0;
    }
    // The criteria the records of a run judged by them say, as if given again.
    void Take(const TCriterionRecord& record);
};

// The criteria judged, made without allocating, as an interrupt may ask for them.
struct TCriteriaResults {
    std::array<TCriterionRecord, 5> Each{};
    std::size_t Count = 0;
    const TCriterionRecord* begin() const noexcept { return Each.data(); }
    const TCriterionRecord* end() const noexcept { return Each.data() + Count; }
    bool Passed() const noexcept {
        for (const TCriterionRecord& r : *this)
            if (!r.Passed) return false;
        return true;
    }
    std::size_t Failures() const noexcept {
        std::size_t n = 0;
        for (const TCriterionRecord& r : *this) n += r.Passed ? 0 : 1;
        return n;
    }
};

// Each criterion in force, in the order of TCriterion: missing as a share of what was expected,
// duplicates, unknown and reordered of what was received.
TCriteriaResults JudgeCriteria(const TCriteria& criteria, const TVerdictCounts& counts,
                               long long received) noexcept;

// The marks a criterion's line begins with: "✓" and "✗" in the code page's bytes, or "PASS" and
// "FAIL" where it lacks them.
struct TCriteriaMarks {
    std::string Pass = "PASS", Fail = "FAIL";
    static TCriteriaMarks For(const TAnsiConverter& codePage);
};

// Each criterion's line after the totals: "vesk listen: ✗ missing 12 (0.120%), at most 10".
template <class TText>
void SayCriteria(TText& into, const char* command, const TCriteriaResults& results,
                 const TCriteriaMarks& marks) {
    for (const TCriterionRecord& r : results) {
        into.append(command, std::char_traits<char>::length(command));
        into.append(": ", 2);
        const std::string& mark = r.Passed ? marks.Pass : marks.Fail;
        into.append(mark.data(), mark.size());
        into.append(" ", 1);
        AppendCriterion(into, r);
        into.append("\n", 1);
    }
}

}  // namespace vesk::cli
