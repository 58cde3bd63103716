#include "page/SavedSenders.h"

#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "page/SavedFields.h"
#include "shapes/Vocabulary.h"

namespace vesk::cli {
namespace {

using TRole = TSavedRun::TRole;

std::string HostOf(const TSavedRun& run) {
    for (const TFigure& f : run.Facts)
        if (f.Name == field::MachineHost.Json) return f.Value;
    return "an unnamed host";
}

// "shard-#.json": a name with each run of digits one mark, which the shards of one run share.
std::string PatternOf(const std::string& name) {
    std::string pattern;
    for (const char c : name) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            pattern += c;
        else if (pattern.empty() || pattern.back() != '#')
            pattern += '#';
    }
    return pattern;
}

std::string Grouped(long long n) {
    std::string text;
    AppendRate(text, double(n));
    return text;
}

}  // namespace

TSenderGroups::TSenderGroups(const std::vector<TSenderRun>& runs) {
    std::vector<const TSenderRun*> senders;
    std::unordered_set<std::string> hosts;
    for (const TSenderRun& r : runs) {
        if (r.Run->Role != TRole::Sender) continue;
        senders.push_back(&r);
        if (hosts.size() < 2) hosts.insert(HostOf(*r.Run));
    }
    fGrouped = static_cast<long long>(senders.size()) > Handful;
    if (!fGrouped) {
        for (const TSenderRun* r : senders) fGroups.push_back({r->Name, {r}});
        return;
    }
    // beyond a handful of groups, the rest together
    std::unordered_map<std::string, std::size_t> at;
    for (const TSenderRun* r : senders) {
        const std::string key = hosts.size() > 1 ? HostOf(*r->Run) : PatternOf(r->Name);
        auto it = at.find(key);
        if (it == at.end() && static_cast<long long>(fGroups.size()) < Handful - 1) {
            it = at.emplace(key, fGroups.size()).first;
            fGroups.push_back({key, {}});
        } else if (it == at.end()) {
            if (static_cast<long long>(fGroups.size()) < Handful)
                fGroups.push_back({"the other senders", {}});
            it = at.emplace(key, fGroups.size() - 1).first;
        }
        fGroups[it->second].Runs.push_back(r);
    }
}

void TSenderGroups::Draw(TPageModel& m, double zero) const {
    // summed as the numbers they are, and made whole once, so that no sum of counts overflows
    double sent = 0, failed = 0;
    long long undrawn = 0;
    for (const TGroup& g : fGroups) {
        const std::size_t row = m.Series.AddRow();
        m.Senders.push_back(fGrouped
                                ? g.Name + " (" + Grouped(static_cast<long long>(g.Runs.size())) +
                                      (g.Runs.size() == 1 ? " run)" : " runs)")
                                : g.Name);
        double groupSent = 0, groupFailed = 0;
        std::vector<TFigure> facts;
        for (const TSenderRun* r : g.Runs) {
            for (const TSpan& span : r->Spans)
                m.Series.Spread(row, span.Start - zero, span.Start - zero + span.Seconds,
                                span.Count);
            if (r->Spans.empty() && ++undrawn <= Handful)
                m.Notes.push_back(r->Name +
                                  " has neither reports over time nor totals: it is not drawn");
            if (!r->Run->Totals) continue;
            groupSent += NumberField(*r->Run->Totals, field::Sent.Json).value_or(0);
            groupFailed += NumberField(*r->Run->Totals, field::Failed.Json).value_or(0);
            if (fGrouped) continue;
            facts = r->Run->Facts;
            for (TFigure& figure : FiguresOf(*r->Run->Totals, field::StartUtc.Json))
                facts.push_back(std::move(figure));
        }
        if (!fGrouped && facts.empty() && !g.Runs.empty()) facts = g.Runs.front()->Run->Facts;
        if (fGrouped)
            facts = {
                {"runs", "runs", std::to_string(g.Runs.size()), true},
                {field::Sent.Json, field::Sent.Label, std::to_string(WholeOf(groupSent)), true},
                {field::Failed.Json, field::Failed.Label, std::to_string(WholeOf(groupFailed)),
                 true}};
        m.Runs.push_back({"Sender: " + m.Senders.back(), std::move(facts)});
        sent += groupSent;
        failed += groupFailed;
    }
    if (undrawn > Handful)
        m.Notes.push_back("and " + std::to_string(undrawn - Handful) +
                          " more runs with neither reports over time nor totals, not drawn");
    if (m.Senders.empty()) return;
    m.Totals.push_back(
        {field::Sent.Json, "sent by the senders", std::to_string(WholeOf(sent)), true});
    m.Totals.push_back(
        {field::Failed.Json, "failed at the senders", std::to_string(WholeOf(failed)), true});
}

}  // namespace vesk::cli
