// The verdict's counts in words and as JSON fields, made without allocating.
#include "verdict/Verdict.h"

namespace vesk::cli {
namespace {

// The arrivals' rate, from the first to the last.
double ArrivalRate(long long received, double first, double last) {
    return last > first ? double(received - 1) / (last - first) : 0;
}

}  // namespace

TVerdictCounts TExpectedList::Counts(long long received) const noexcept {
    TVerdictCounts c;
    c.Expected = fExpected;
    c.Distinct = fDistinct;
    c.Missing = fExpected - fSatisfied;
    c.Duplicates = fDuplicates;
    c.Unknown = fUnknown;
    c.Malformed = fMalformed;
    c.Reordered = fOrder.Reordered();
    c.Sources = fOrder.Sources();
    c.MoreSources = fOrder.Overflowed();
    c.NotJudgedForOrder = fOrder.Unjudged();
    c.NotKnown = static_cast<long long>(fNotKnown.Lines);
    c.First = fFirst;
    c.Last = fLast;
    c.Timed = c.First >= 0;
    c.Rate = c.Timed ? ArrivalRate(received, c.First, c.Last) : 0;
    if (!c.Timed) c.First = c.Last = 0;
    return c;
}

void TExpectedList::SayCounts(long long received, TFixedText& line) const noexcept {
    const TVerdictCounts c = Counts(received);
    line << field::Expected.Text << " " << c.Expected << ", " << field::Received.Text << " "
         << received << ", " << field::Distinct.Text << " " << c.Distinct << ", "
         << field::MissingCount.Text << " " << c.Missing << ", " << field::Duplicates.Text << " "
         << c.Duplicates << ", " << field::Unknown.Text << " " << c.Unknown << " (" << c.Malformed
         << " " << field::Malformed.Text << "), " << field::Reordered.Text << " " << c.Reordered
         << ", " << field::Sources.Text << " " << c.Sources;
    if (c.MoreSources) line << " " << field::MoreSources.Text;
    if (c.NotJudgedForOrder > 0)
        line << " (" << c.NotJudgedForOrder << " past "
             << static_cast<long long>(TSourceOrder::Held) << " hosts "
             << field::NotJudgedForOrder.Text << ")";
    if (c.NotKnown > 0) line << ", " << field::NotKnownCount.Text << " " << c.NotKnown;
    if (c.Timed) {
        line << "; " << field::First.Text << " ";
        line.Decimal(c.First, 2) << " s " << field::Last.Text << " ";
        line.Decimal(c.Last, 2) << " s (";
        line.Rate(c.Rate) << " " << field::Rate.Text << ")";
    }
}

}  // namespace vesk::cli
