#include "listener/ListenPage.h"

#include <algorithm>

#include "shapes/Records.h"

namespace vesk::cli {

namespace {

std::string Decimal(double value, int decimals) {
    std::string text;
    AppendDecimal(text, value, decimals);
    return text;
}

std::string Shown(const TExpectedList& list, const TExpectEntry& e) {
    const TShownName name = list.NameOf(e);
    return std::string(name.Text) + (name.Length ? "\u2026" : "");
}

void Totals(TPageModel& m, const TListenFigures& f, const TExpectedList* list) {
    const auto add = [&](const TField& field, long long value) {
        m.Totals.push_back(Figure(field, std::to_string(value), true));
    };
    add(field::Received, f.Received);
    if (f.Dropped)
        add(field::Dropped, *f.Dropped);
    else
        m.Totals.push_back(Figure(field::Dropped, "unknown"));
    if (f.DroppedBuffers > 0) add(field::DroppedBuffers, f.DroppedBuffers);
    add(field::Unread, f.Unread);
    if (!list) return;
    add(field::Expected, list->Expected());
    add(field::MissingCount, list->StillToCome());
    add(field::Duplicates, list->Duplicates());
    add(field::Unknown, list->Unknown());
    add(field::Reordered, list->Reordered());
    add(field::Sources, list->Sources());
    const TVerdictCounts c = list->Counts(f.Received);
    add(field::Distinct, c.Distinct);
    if (!c.Timed) return;
    m.Totals.push_back(Figure(field::First, Decimal(c.First, 3), true));
    m.Totals.push_back(Figure(field::Last, Decimal(c.Last, 3), true));
    m.Totals.push_back(Figure(field::Rate, Decimal(c.Rate, 3), true));
}

// The missing runs a stage holds (all, where none is given) spread on the chart's row where
// they fell: between the arrivals on either side, on the chart's axis, which counts from the
// first datagram; each named, where named.
void SpreadMissing(TPageModel& m, const TExpectedList& list, std::size_t row,
                   const TExpectedList::TKeep& keep, bool named) {
    const double first = std::max(list.FirstArrival(), 0.0);
    double last = first;
    list.ForEachMissingRun([&](const TMissingRun& run) {
        if (run.BeforeAt >= 0) last = std::max(last, double(run.BeforeAt));
    });
    list.ForEachMissingRun(
        [&](const TMissingRun& run) {
            if (named)
                m.Missing.Add({run.First->Line, run.Last->Line, static_cast<long long>(run.Missing),
                               Shown(list, *run.First), Shown(list, *run.Last)});
            const double from = run.BeforeAt >= 0 ? double(run.BeforeAt) : first,
                         to = run.AfterAt >= 0 ? double(run.AfterAt) : last;
            m.Series.Spread(row, from - first, to - first, double(run.Missing));
        },
        keep);
}

// The list's verdict in names, and its missing runs on the chart where they fell.
void Verdict(TPageModel& m, const TExpectedList& list, bool passed) {
    m.HasList = true;
    m.Verdict = passed ? "passed" : "failed";
    SpreadMissing(m, list, MissingRow, {}, true);
    list.ForEachDuplicate([&](const TExpectEntry& e) {
        m.Duplicates.Add({e.Line, static_cast<long long>(e.Received),
                          static_cast<long long>(e.Expected), Shown(list, e)});
    });
}

}  // namespace

void TListenPage::DroppedSoFar(double seconds, long long dropped) {
    // The count is a running total, so only its growth is charted: 10 then 15 adds 10, then 5. A
    // repeated or lower total adds nothing.
    if (dropped <= fDropped) return;
    fModel.Series.Add(DroppedRow, seconds, double(dropped - fDropped));
    fDropped = dropped;
}

std::string TListenPage::Page(std::vector<TFigure> facts, const TListenFigures& figures,
                              const TExpectedList* list) {
    fModel.Title = fTitle;
    // the drops the system counted after the last reading, at the last arrival: the chart's add
    // up to the totals'
    if (figures.Dropped && *figures.Dropped > fDropped)
        DroppedSoFar(fLastSeconds, *figures.Dropped);
    Totals(fModel, figures, list);
    if (list) FillHeadline(fModel, list->Counts(figures.Received), figures.FirstUtc);
    if (list) Verdict(fModel, *list, fPassed.value_or(list->Passed()));
    for (const TStage& stage : fStages) {
        if (!list) break;
        const std::size_t row = fModel.Series.AddRow();
        fModel.Stages.push_back({stage.Words, stage.Json, row});
        SpreadMissing(fModel, *list, row, stage.Holds, false);
    }
    fModel.Axis = "the first datagram's arrival";
    if (figures.FirstUtc) {
        std::string utc;
        AppendUtc(utc, *figures.FirstUtc);
        fModel.Axis += ", " + utc + " (UTC)";
        fModel.OriginUtc =
            std::chrono::duration<double>(figures.FirstUtc->time_since_epoch()).count();
    }
    fModel.Runs.push_back({"The run", std::move(facts)});
    return RunPage(fModel);
}

}  // namespace vesk::cli
