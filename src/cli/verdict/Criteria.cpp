#include "verdict/Criteria.h"

namespace vesk::cli {
namespace {

double ShareOf(long long count, long long base) {
    return base > 0 ? 100.0 * double(count) / double(base) : 0;
}

TCriterionRecord AtMost(TCriterion criterion, const TLimit& limit, long long count,
                        long long base) {
    TCriterionRecord r;
    r.Criterion = criterion;
    r.Limit = limit.Value;
    r.Percent = limit.Percent;
    r.Value = double(count);
    r.Share = ShareOf(count, base);
    // a share compared as the counts are, so that 1 of 3 is not at most 33.333%
    r.Passed = limit.Percent ? 100.0 * double(count) <= limit.Value * double(base)
                             : double(count) <= limit.Value;
    return r;
}

}  // namespace

void TCriteria::Take(const TCriterionRecord& record) {
    const TLimit limit{true, record.Limit, record.Percent};
    switch (record.Criterion) {
        case TCriterion::Missing: Missing = limit; break;
        case TCriterion::Duplicates: Duplicates = limit; break;
        case TCriterion::Unknown: Unknown = limit; break;
        case TCriterion::Reordered: Reordered = limit; break;
        case TCriterion::Rate: MinRate = record.Limit; break;
    }
}

TCriteriaResults JudgeCriteria(const TCriteria& criteria, const TVerdictCounts& counts,
                               long long received) noexcept {
    TCriteriaResults results;
    const auto add = [&results](const TCriterionRecord& r) { results.Each[results.Count++] = r; };
    const TLimit none{true, 0, false};
    const auto orNone = [&none](const TLimit& l) -> const TLimit& { return l.Given ? l : none; };
    add(AtMost(TCriterion::Missing, orNone(criteria.Missing), counts.Missing, counts.Expected));
    add(AtMost(TCriterion::Duplicates, orNone(criteria.Duplicates), counts.Duplicates, received));
    add(AtMost(TCriterion::Unknown, orNone(criteria.Unknown), counts.Unknown, received));
    if (criteria.Reordered.Given)
        add(AtMost(TCriterion::Reordered, criteria.Reordered, counts.Reordered, received));
    if (criteria.MinRate > 0) {
        TCriterionRecord r;
        r.Criterion = TCriterion::Rate;
        r.Limit = criteria.MinRate;
        r.Value = counts.Timed ? counts.Rate : 0;
        r.Passed = r.Value >= r.Limit;
        add(r);
    }
    return results;
}

TCriteriaMarks TCriteriaMarks::For(const TAnsiConverter& codePage) {
    const std::string pass = codePage.ToAnsi(u"\u2713"), fail = codePage.ToAnsi(u"\u2717");
    if (codePage.FromAnsi(pass) != u"\u2713" || codePage.FromAnsi(fail) != u"\u2717") return {};
    return {pass, fail};
}

}  // namespace vesk::cli
