#include "page/Saved.h"

#include "page/SavedFields.h"
#include "page/SavedRun.h"
#include "page/SavedSenders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "shapes/FixedText.h"
#include "shapes/JsonReader.h"
#include "shapes/Records.h"

namespace vesk::cli {

namespace {

using K = TJsonValue::TKind;

}  // namespace

struct TSavedRuns::TState {
    std::vector<TRun> Runs;
    std::unordered_map<std::string, std::size_t> Current;  // each file's run now
    std::optional<std::size_t> Listener;
    // the listener's own: its missing lines on its own axis (seconds after its start), named
    // and marked; its duplicates and sources
    TSeriesSet Missing;
    TFirstRows<TMissingRow> MissingRows;
    TFirstRows<TDuplicateRow> Duplicates;
    TSourceTally Sources;
    bool HasList = false;
    double MissingNamed = 0;                 // the datagrams its missing objects name, all of them
    std::vector<TCriterionRecord> Criteria;  // those the listener's verdict was judged by
    std::vector<std::string> Notes;

    TRun& RunOf(const std::string& file, bool fresh);
    bool Take(const std::string& file, const TJsonFields& f, std::string& why);
    bool Role(TRun& run, TRun::TRole role, std::string& why);
    void Datagram(const TJsonFields& f);
    void MissingObject(const TJsonFields& f);
    void Interval(TRun& run, const TJsonFields& f);
};

TSavedRuns::TRun& TSavedRuns::TState::RunOf(const std::string& file, bool fresh) {
    const auto at = Current.find(file);
    if (at != Current.end() && !(fresh && Runs[at->second].Seen)) return Runs[at->second];
    Runs.push_back({});
    Runs.back().File = file;
    if (at == Current.end())
        Current.emplace(file, Runs.size() - 1);
    else
        at->second = Runs.size() - 1;
    return Runs.back();
}

// Settles the run's role, or checks it against the one it has; false, with why, where they clash
// or a second run would be the listener's. Take calls it before storing anything, so a refused
// object adds nothing to the run.
bool TSavedRuns::TState::Role(TRun& run, TRun::TRole role, std::string& why) {
    if (run.Role == role) return true;
    if (run.Role != TRun::TRole::Unknown) {
        why = "a listener's and a sender's objects in one run";
        return false;
    }
    if (role == TRun::TRole::Listener) {
        if (Listener) {
            why = "a second listener's run (" + Runs[*Listener].File +
                  " has one): a page shows one listener";
            return false;
        }
        // Turns the reference back into an index, which is right only because run is an element of
        // Runs itself and not a copy.
        Listener = std::size_t(&run - Runs.data());
    }
    run.Role = role;
    return true;
}

void TSavedRuns::TState::Datagram(const TJsonFields& f) {
    const std::string* source = TextField(f, field::Source.Json);
    if (source && NumberField(f, field::Port.Json))
        Sources.Add(*source + ":" + std::to_string(WholeField(f, field::Port.Json)), 1);
}

void TSavedRuns::TState::MissingObject(const TJsonFields& f) {
    HasList = true;
    const std::optional<TMissingRecord> r = ReadMissing(f);
    if (!r) return;
    const double count = double(r->Count);
    MissingNamed += count;
    MissingRows.Add({r->FirstLine, r->LastLine, static_cast<long long>(r->Count),
                     r->FirstAddress.Shown(), r->LastAddress.Shown()});
    if (r->After || r->Before)
        Missing.Spread(0, r->After.value_or(r->Before.value_or(0)), r->Before.value_or(*r->After),
                       count);
}

void TSavedRuns::TState::Interval(TRun& run, const TJsonFields& f) {
    const std::optional<double> start = NumberField(f, field::Start.Json),
                                end = NumberField(f, field::End.Json);
    const std::string* utc = TextField(f, field::StartUtc.Json);
    const std::optional<double> clock = utc ? UtcSeconds(*utc) : std::nullopt;
    const std::optional<double> count =
        NumberField(f, (run.Role == TRun::TRole::Listener ? field::Received : field::Sent).Json);
    if (!start || !end || !clock || !count) return;
    run.Spans.push_back(
        {*clock, std::max(*end - *start, 0.0), *count,
         run.Role == TRun::TRole::Listener ? NumberField(f, field::Dropped.Json) : std::nullopt});
}

bool TSavedRuns::TState::Take(const std::string& file, const TJsonFields& f, std::string& why) {
    const std::string* kind = TextField(f, field::Kind.Json);
    const std::string k = kind ? *kind : std::string();
    TRun& run = RunOf(file, k == kind::Run);
    using R = TRun::TRole;
    if (k == kind::Run) {
        // a judge says its verdict as a listener does
        const bool listens = CommandWord(f) == "listen" || CommandWord(f) == "judge";
        if (!Role(run, listens ? R::Listener : R::Sender, why)) return false;
        run.Facts = FiguresOf(f);
        if (const std::string* utc = TextField(f, field::StartUtc.Json))
            run.Start = UtcSeconds(*utc);
    } else if (k == kind::Interval || k == kind::Totals) {
        const bool listens = f.count(field::Received.Json) > 0;
        if (!listens && f.count(field::Sent.Json) == 0) return run.Seen = true;
        if (!Role(run, listens ? R::Listener : R::Sender, why)) return false;
        if (k == kind::Interval) Interval(run, f);
        if (k == kind::Totals) {
            run.Totals = f;
            if (const std::string* utc = TextField(f, field::StartUtc.Json); utc && !run.Start)
                run.Start = UtcSeconds(*utc);
        }
    } else if (k == kind::Criterion) {
        if (!Role(run, R::Listener, why)) return false;
        if (const std::optional<TCriterionRecord> c = ReadCriterion(f)) Criteria.push_back(*c);
    } else if (k == kind::Missing || k == kind::Duplicate ||
               (k.empty() && f.count(field::Source.Json))) {
        if (!Role(run, R::Listener, why)) return false;
        if (k == kind::Missing) MissingObject(f);
        if (const std::optional<TDuplicateRecord> d = ReadDuplicate(f))
            Duplicates.Add({d->Line, static_cast<long long>(d->Received),
                            static_cast<long long>(d->Expected), d->Address.Shown()});
        if (k.empty()) Datagram(f);
    }
    run.Seen = true;
    // a sender's totals end its run: what follows in its file is another's
    if (k == kind::Totals && run.Role == R::Sender) RunOf(file, true);
    return true;
}

bool TSavedRuns::Line(const std::string& file, std::string_view line, std::string& why) {
    if (!fState) fState = std::make_shared<TState>();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) return true;
    const std::optional<TJsonFields> fields = TJsonReader::Object(line);
    if (!fields) {
        why = "not a JSON object of vesk's";
        return false;
    }
    // a figure no run writes would draw a page of nothing, or one that lies
    if (std::string wrong = NotARunsFigures(*fields); !wrong.empty()) {
        why = std::move(wrong);
        return false;
    }
    return fState->Take(file, *fields, why);
}

namespace {

using TRunList = std::vector<const TSavedRuns::TRun*>;

// The moment as text, to the millisecond.
std::string UtcText(double seconds) {
    std::string text;
    AppendUtc(text, std::chrono::system_clock::time_point(
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(seconds))));
    return text;
}

}  // namespace

// Where a listener's times in seconds count from, on the clock: its first datagram where its
// totals name it (the lines of this version), else its start (those saved before).
std::optional<double> ZeroOf(const TSavedRuns::TRun& run) {
    if (run.Totals)
        if (const std::string* utc = TextField(*run.Totals, field::FirstUtc.Json))
            if (const std::optional<double> first = UtcSeconds(*utc)) return first;
    return run.Start;
}

// A run's spans on the clock: its intervals, or else its totals spread evenly.
std::vector<TSpan> SpansOf(const TSavedRuns::TRun& run, bool& even) {
    even = false;
    if (!run.Spans.empty() || !run.Totals || !run.Start) return run.Spans;
    const TJsonFields& t = *run.Totals;
    even = true;
    if (run.Role == TSavedRuns::TRun::TRole::Sender) {
        const auto seconds = NumberField(t, field::Seconds.Json),
                   sent = NumberField(t, field::Sent.Json);
        if (!seconds || !sent) return {};
        return {{*run.Start, *seconds, *sent, std::nullopt}};
    }
    const auto first = NumberField(t, field::First.Json), last = NumberField(t, field::Last.Json),
               received = NumberField(t, field::Received.Json);
    if (!first || !last || !received) return {};
    return {{*ZeroOf(run) + *first, *last - *first, *received, std::nullopt}};
}

}  // namespace vesk::cli

namespace vesk::cli {

namespace {

using TRole = TSavedRuns::TRun::TRole;

// Each run's name: its file, and its place there where the file holds more than one; made in
// one pass, whatever the number of runs.
std::vector<std::string> RunNames(const std::vector<TSavedRuns::TRun>& runs) {
    std::unordered_map<std::string, long long> all, seen;
    for (const TSavedRuns::TRun& r : runs)
        if (r.Role != TRole::Unknown) ++all[r.File];
    std::vector<std::string> names(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TSavedRuns::TRun& r = runs[i];
        if (r.Role == TRole::Unknown) continue;
        const long long place = ++seen[r.File];
        names[i] = all[r.File] > 1 ? r.File + " #" + std::to_string(place) : r.File;
    }
    return names;
}

// The listener's totals as the page's, and the verdict they give.
void ListenerTotals(TPageModel& m, const TJsonFields& t) {
    static const TField* const shown[] = {
        &field::Received,  &field::Dropped,      &field::DroppedBuffers, &field::Unread,
        &field::Expected,  &field::MissingCount, &field::Duplicates,     &field::Unknown,
        &field::Reordered, &field::Sources,      &field::Distinct,       &field::First,
        &field::Last,      &field::Rate};
    for (const TField* f : shown)
        if (const auto it = t.find(f->Json); it != t.end())
            m.Totals.push_back(FigureOf(f->Json, it->second));
    if (!NumberField(t, field::Expected.Json)) return;
    const bool passed = NumberField(t, field::MissingCount.Json).value_or(1) == 0 &&
                        NumberField(t, field::Duplicates.Json).value_or(1) == 0 &&
                        NumberField(t, field::Unknown.Json).value_or(1) == 0;
    m.Verdict = passed ? "passed" : "failed";
}

// The listener's bars and drops on the chart, its facts first among the runs', its totals.
void AddListener(TPageModel& m, const std::string& name, const TSavedRuns::TRun& run,
                 const std::vector<TSpan>& spans, double zero) {
    // The highest running total seen so far. Totals of 0, 5, 5 and 8 put 5 at the end of the
    // second interval and 3 at the end of the fourth; one that is lower adds nothing.
    double dropped = 0;
    for (const TSpan& span : spans) {
        m.Series.Spread(ReceivedRow, span.Start - zero, span.Start - zero + span.Seconds,
                        span.Count);
        if (span.DroppedSoFar && *span.DroppedSoFar > dropped) {
            m.Series.Add(DroppedRow, span.Start - zero + span.Seconds,
                         *span.DroppedSoFar - dropped);
            dropped = *span.DroppedSoFar;
        }
    }
    if (spans.empty())
        m.Notes.push_back(name +
                          " has neither reports over time (--interval) nor arrival times: what "
                          "it received is not drawn");
    // Put in front, as senders' runs may have been added before it, depending on the order of the
    // files.
    m.Runs.insert(m.Runs.begin(), {"Listener: " + name, run.Facts});
    if (run.Totals) ListenerTotals(m, *run.Totals);
}

}  // namespace

TPageModel TSavedRuns::Model() const {
    TPageModel m;
    m.Title = "vesk report";
    if (!fState) return m;
    const TState& s = *fState;
    std::vector<TSenderRun> runs;
    const std::vector<std::string> names = RunNames(s.Runs);
    std::optional<double> origin;
    long long evenly = 0;
    for (std::size_t i = 0; i < s.Runs.size(); ++i) {
        const TRun& run = s.Runs[i];
        if (run.Role == TRole::Unknown) continue;
        bool even = false;
        runs.push_back({&run, names[i], SpansOf(run, even)});
        for (const TSpan& span : runs.back().Spans)
            origin = std::min(origin.value_or(span.Start), span.Start);
        if (!even || runs.back().Spans.empty()) continue;
        // one note for a few runs, a count for many
        if (++evenly <= TSenderGroups::Handful)
            m.Notes.push_back(names[i] +
                              " has no reports over time (--interval): its datagrams are drawn "
                              "evenly over its run");
    }
    if (evenly > TSenderGroups::Handful)
        m.Notes.push_back("and " + std::to_string(evenly - TSenderGroups::Handful) +
                          " more runs with no reports over time, drawn evenly over theirs");
    const TRun* listener = s.Listener ? &s.Runs[*s.Listener] : nullptr;
    if (!origin && listener && listener->Start) origin = listener->Start;
    if (origin) m.Axis = UtcText(*origin) + " (UTC)";
    m.OriginUtc = origin;
    const double zero = origin.value_or(0);
    TSenderGroups senders(runs);
    for (const TSenderRun& run : runs)
        if (run.Run->Role == TRole::Listener) AddListener(m, run.Name, *run.Run, run.Spans, zero);
    senders.Draw(m, zero);
    // the listener's missing lines, from its own axis onto the page's
    const std::optional<double> listenerZero = listener ? ZeroOf(*listener) : std::nullopt;
    const double offset = listenerZero ? *listenerZero - zero : 0;
    for (std::size_t i = 0; i < s.Missing.Slices(); ++i)
        if (const double v = s.Missing.At(0, i); v > 0)
            m.Series.Spread(MissingRow, offset + double(i) * s.Missing.SliceSeconds(),
                            offset + double(i + 1) * s.Missing.SliceSeconds(), v);
    m.HasList = s.HasList || m.Verdict != "no verdict";
    m.Missing = s.MissingRows;
    m.Duplicates = s.Duplicates;
    m.Sources = s.Sources;
    if (!listener) m.Notes.push_back("no listener's lines were given: no verdict");
    m.Notes.insert(m.Notes.end(), s.Notes.begin(), s.Notes.end());
    return m;
}

std::optional<TListenerTotalsRecord> TSavedRuns::ListenerTotals() const {
    if (!fState || !fState->Listener) return std::nullopt;
    const TRun& listener = fState->Runs[*fState->Listener];
    if (!listener.Totals) return std::nullopt;
    std::optional<TListenerTotalsRecord> t = ReadListenTotals(*listener.Totals);
    return t && t->Counts ? t : std::nullopt;
}

std::optional<double> TSavedRuns::MissingNamed() const {
    if (!fState || !fState->HasList) return std::nullopt;
    return fState->MissingNamed;
}

std::vector<TCriterionRecord> TSavedRuns::SavedCriteria() const {
    return fState ? fState->Criteria : std::vector<TCriterionRecord>();
}

void TSavedRuns::Note(std::string note) {
    if (!fState) fState = std::make_shared<TState>();
    fState->Notes.push_back(std::move(note));
}

}  // namespace vesk::cli
