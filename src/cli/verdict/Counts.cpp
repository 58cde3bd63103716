// The verdict's counts in words and as JSON fields, made without allocating.
#include "verdict/Verdict.h"

namespace vesk::cli {
namespace {

// The arrivals' rate, from the first to the last.
double ArrivalRate(long long received, double first, double last) {
    return last > first ? double(received - 1) / (last - first) : 0;
}

}  // namespace

void TExpectedList::SayCounts(long long received, TFixedText& line) const noexcept {
    const long long missing = fExpected - fSatisfied;
    const double first = fFirst, last = fLast;
    const double rate = ArrivalRate(received, first, last);
    const long long reordered = fOrder.Reordered(), sources = fOrder.Sources();
    line << "expected " << fExpected << ", received " << received << ", distinct "
         << fDistinct.load() << ", missing " << missing << ", duplicates " << fDuplicates.load()
         << ", unknown " << fUnknown.load() << " (" << fMalformed.load()
         << " not digests), reordered " << reordered << ", sources " << sources;
    if (fOrder.Overflowed()) line << " and more";
    if (const long long unjudged = fOrder.Unjudged(); unjudged > 0)
        line << " (" << unjudged << " past " << static_cast<long long>(TSourceOrder::Held)
             << " hosts not judged for order)";
    if (fNotKnown.Lines > 0) line << ", not known " << static_cast<long long>(fNotKnown.Lines);
    if (first >= 0) {
        line << "; arrivals from ";
        line.Decimal(first, 2) << " s to ";
        line.Decimal(last, 2) << " s (";
        line.Rate(rate) << " a second)";
    }
}

void TExpectedList::CountFields(long long received, TJsonWriter<TFixedText>& json) const noexcept {
    const double first = fFirst, last = fLast;
    json.Number("expected", fExpected).Number("distinct", fDistinct.load());
    json.Number("missing", fExpected - fSatisfied).Number("duplicates", fDuplicates.load());
    json.Number("unknown", fUnknown.load()).Number("malformed", fMalformed.load());
    json.Number("reordered", fOrder.Reordered()).Number("sources", fOrder.Sources());
    if (fOrder.Overflowed()) json.Bool("more_sources", true);
    if (const long long unjudged = fOrder.Unjudged(); unjudged > 0)
        json.Number("not_judged_for_order", unjudged);
    if (fNotKnown.Lines > 0) json.Number("not_known", static_cast<long long>(fNotKnown.Lines));
    if (first >= 0) {
        json.Decimal("first", first, 3).Decimal("last", last, 3);
        json.Decimal("rate", ArrivalRate(received, first, last), 3);
    }
}

}  // namespace vesk::cli
