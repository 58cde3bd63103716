// The records a run writes as JSON lines, each written and read in one place: a sender's
// totals, a listener's totals with its verdict's counts, an interval, a missing run, a
// duplicate, and the lines not known. The writers of the totals and the interval allocate
// nothing and throw nothing where they write into a fixed text, as a signal's last words do.
#pragma once

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shapes/Figures.h"
#include "shapes/FixedText.h"
#include "shapes/Json.h"
#include "shapes/JsonReader.h"
#include "shapes/Vocabulary.h"

namespace vesk::cli {

using TUtc = std::chrono::system_clock::time_point;

// A fact of the run's first object ("kind":"run") and of its page, by its field.
inline TFigure Figure(const TField& field, std::string value, bool number = false) {
    return {field.Json, field.Label, std::move(value), number};
}

// A civil date and time in UTC in seconds since 1970; none outside the years the system's clock
// can hold (1970 to 2261) or where a field is out of its range.
std::optional<double> CivilSeconds(long long year, long long month, long long day, long long hour,
                                   long long minute, double seconds);
// A moment in UTC as vesk writes it ("2026-12-18T01:10:18.123Z"), in seconds since 1970; none
// outside the years the system's clock can hold (1970 to 2261).
std::optional<double> UtcSeconds(std::string_view text);
// The moment a record's text names, to the millisecond; none where it is no such text.
std::optional<TUtc> ReadUtc(const TJsonFields& fields, const TField& field);

struct TSenderTotalsRecord {
    long long Sent = 0, Failed = 0, Refused = 0;
    double Seconds = 0, Rate = 0;
    double Asked = 0;         // a second, where paced; else 0
    long long NotLogged = 0;  // reports that could not be written
    enum class TEnded : std::uint8_t { No, Count, Duration } Ended = TEnded::No;
    TUtc StartUtc{};
    bool operator==(const TSenderTotalsRecord&) const = default;
};

struct TVerdictCounts {
    long long Expected = 0, Distinct = 0, Missing = 0, Duplicates = 0, Unknown = 0, Malformed = 0,
              Reordered = 0, Sources = 0;
    bool MoreSources = false;
    long long NotJudgedForOrder = 0, NotKnown = 0;
    bool Timed = false;  // a datagram came: its first and last arrivals and their rate
    double First = 0, Last = 0, Rate = 0;
    bool operator==(const TVerdictCounts&) const = default;
};

struct TListenerTotalsRecord {
    long long Received = 0;
    long long Dropped = -1;  // null where the system does not count datagrams
    long long DroppedBuffers = 0, Unread = 0, NotLogged = 0;
    std::optional<TVerdictCounts> Counts;  // with a list
    std::optional<TUtc> FirstUtc;          // once a datagram has come
    TUtc StartUtc{};
    bool operator==(const TListenerTotalsRecord&) const = default;
};

struct TIntervalRecord {
    bool Sending = true;  // sent and failed; else received and dropped so far
    double Start = 0, End = 0;
    long long Counted = 0;         // sent, or received
    long long Other = 0;           // failed, or dropped (-1: null)
    long long DroppedBuffers = 0;  // where the system counts buffers alone
    double Rate = 0;
    TUtc StartUtc{};
    bool operator==(const TIntervalRecord&) const = default;
};

// An address as a record names it: cut short, with "…" after it, where long.
struct TNamed {
    std::string Text;
    bool Shortened = false;
    // as the record shows it
    std::string Shown() const { return Shortened ? Text + "\u2026" : Text; }
    bool operator==(const TNamed&) const = default;
};

struct TMissingRecord {
    std::uint32_t Round = 0;                // from 1 where the list was gone through again; else 0
    long long FirstLine = 0, LastLine = 0;  // one line where they are the same
    TNamed FirstAddress, LastAddress;
    unsigned long long Count = 0;
    std::optional<double> After, Before;  // the arrivals on either side, where known
    std::string Stage;  // where it was lost, of several pieces of evidence; empty for none
    bool operator==(const TMissingRecord&) const = default;
};

struct TDuplicateRecord {
    long long Line = 0;
    TNamed Address;
    unsigned long long Received = 0, Expected = 0;
    std::string Stage;  // where it was doubled, of several pieces of evidence; empty for none
    bool operator==(const TDuplicateRecord&) const = default;
};

struct TNotKnownRecord {
    std::uint32_t Round = 0;
    long long FirstLine = 0, LastLine = 0;
    unsigned long long Count = 0;
    bool operator==(const TNotKnownRecord&) const = default;
};

// What a judge found in its evidence: a capture's packets, or a log's lines.
struct TEvidenceRecord {
    std::string File;
    bool Capture = true;  // else a log
    long long Link = -1;  // a capture's link type
    long long Packets = 0, Datagrams = 0, SplitPackets = 0, Other = 0, Fragments = 0, Broken = 0,
              Cut = 0;
    bool CutShort = false;
    bool Watched = false;    // a capture watched live, not read from a file
    long long Dropped = -1;  // the packets a watch lost itself, where it knows
    long long Lines = 0, Digests = 0, Timed = 0, NoDigest = 0;  // a log's
    bool operator==(const TEvidenceRecord&) const = default;
};

// Where the missing datagrams were lost, as far as the evidence tells: each count below 0 where
// it does not.
struct TStagesRecord {
    long long NotSent = -1, OnTheWay = -1, InTheService = -1;
    bool operator==(const TStagesRecord&) const = default;
};

// What a pass criterion judges, in the order they are judged and said.
enum class TCriterion : unsigned char { Missing, Duplicates, Unknown, Reordered, Rate };
inline constexpr const char* CriterionNames[] = {"missing", "duplicates", "unknown", "reordered",
                                                 "rate"};
inline constexpr const char* NameOf(TCriterion c) noexcept { return CriterionNames[int(c)]; }

// A count held in a double, as a count again: within the most a count holds.
inline long long CountIn(double value) noexcept {
    return value >= 9.2e18 ? 9'223'372'036'854'775'807LL
           : value > 0     ? static_cast<long long>(value)
                           : 0;
}

// A rate measured against a limit, as people read a rate, with more decimals where the rounding
// would show it on the other side of the limit than it is (999.5 as "999.50", not "1,000").
template <class TText>
void AppendMeasuredRate(TText& into, double value, double limit) {
    TFixedTextOf<64> shown;
    AppendRate(shown, value);
    std::string_view text = shown.View();
    double read = 0;
    char plain[64];  // without its commas
    std::size_t n = 0;
    for (const char c : text)
        if (c != ',') plain[n++] = c;
    std::from_chars(plain, plain + n, read);
    if ((read >= limit) == (value >= limit)) return void(into.append(text.data(), text.size()));
    for (int decimals = 2;; ++decimals) {
        TFixedTextOf<64> finer;
        AppendDecimal(finer, value, decimals);
        std::from_chars(finer.View().data(), finer.View().data() + finer.Size(), read);
        if ((read >= limit) == (value >= limit) || decimals == 12)
            return void(into.append(finer.Data(), finer.Size()));
    }
}

// A pass criterion judged: at most Limit (a count, or a percentage of its base), or for the
// rate at least Limit datagrams a second; what was measured, and whether it passed.
struct TCriterionRecord {
    TCriterion Criterion = TCriterion::Missing;
    double Limit = 0;
    bool Percent = false;
    double Value = 0;  // the count, or the rate
    double Share = 0;  // the count as a percentage of its base; 0 for the rate
    bool Passed = false;
    bool operator==(const TCriterionRecord&) const = default;
};

// "missing 12 (0.120%), at most 0.1%": the criterion, what was measured and the limit.
template <class TText>
void AppendCriterion(TText& into, const TCriterionRecord& r) {
    into.append(NameOf(r.Criterion), std::char_traits<char>::length(NameOf(r.Criterion)));
    into.append(" ", 1);
    if (r.Criterion == TCriterion::Rate) {
        AppendMeasuredRate(into, r.Value, r.Limit);
        into.append(" a second, at least ", 20);
        AppendLimit(into, r.Limit);
        return;
    }
    AppendNumber(into, CountIn(r.Value));
    into.append(" (", 2);
    AppendDecimal(into, r.Share, 3);
    into.append("%), at most ", 12);
    AppendLimit(into, r.Limit);
    if (r.Percent) into.append("%", 1);
}

// The fields of a verdict's counts, into an object begun before.
template <class TText>
void WriteCounts(TJsonWriter<TText>& json, const TVerdictCounts& c) {
    using namespace field;
    json.Number(Expected.Name(), c.Expected).Number(Distinct.Name(), c.Distinct);
    json.Number(MissingCount.Name(), c.Missing).Number(Duplicates.Name(), c.Duplicates);
    json.Number(Unknown.Name(), c.Unknown).Number(Malformed.Name(), c.Malformed);
    json.Number(Reordered.Name(), c.Reordered).Number(Sources.Name(), c.Sources);
    if (c.MoreSources) json.Bool(MoreSources.Name(), true);
    if (c.NotJudgedForOrder > 0) json.Number(NotJudgedForOrder.Name(), c.NotJudgedForOrder);
    if (c.NotKnown > 0) json.Number(NotKnownCount.Name(), c.NotKnown);
    if (c.Timed) {
        json.Decimal(First.Name(), c.First, 3).Decimal(Last.Name(), c.Last, 3);
        json.Decimal(Rate.Name(), c.Rate, 3);
    }
}

template <class TText>
void Write(TText& into, const TSenderTotalsRecord& t) {
    using namespace field;
    TJsonWriter<TText> json(into);
    json.Text(Kind.Name(), kind::Totals).Number(Sent.Name(), t.Sent);
    json.Number(Failed.Name(), t.Failed).Number(Refused.Name(), t.Refused);
    json.Decimal(Seconds.Name(), t.Seconds, 3).Decimal(Rate.Name(), t.Rate, 3);
    if (t.Asked > 0) json.Decimal(Asked.Name(), t.Asked, 3);
    if (t.NotLogged > 0) json.Number(NotLogged.Name(), t.NotLogged);
    if (t.Ended != TSenderTotalsRecord::TEnded::No)
        json.Text(Ended.Name(),
                  t.Ended == TSenderTotalsRecord::TEnded::Count ? "count" : "duration");
    json.Utc(StartUtc.Name(), t.StartUtc).End();
}

template <class TText>
void Write(TText& into, const TListenerTotalsRecord& t) {
    using namespace field;
    TJsonWriter<TText> json(into);
    json.Text(Kind.Name(), kind::Totals).Number(Received.Name(), t.Received);
    json.Count(Dropped.Name(), t.Dropped);
    if (t.DroppedBuffers > 0) json.Number(DroppedBuffers.Name(), t.DroppedBuffers);
    json.Number(Unread.Name(), t.Unread);
    if (t.NotLogged > 0) json.Number(NotLogged.Name(), t.NotLogged);
    if (t.Counts) WriteCounts(json, *t.Counts);
    if (t.FirstUtc) json.Utc(FirstUtc.Name(), *t.FirstUtc);
    json.Utc(StartUtc.Name(), t.StartUtc).End();
}

template <class TText>
void Write(TText& into, const TIntervalRecord& r) {
    using namespace field;
    TJsonWriter<TText> json(into);
    json.Text(Kind.Name(), kind::Interval).Decimal(Start.Name(), r.Start, 3);
    json.Decimal(End.Name(), r.End, 3);
    json.Number((r.Sending ? Sent : Received).Name(), r.Counted);
    json.Count((r.Sending ? Failed : Dropped).Name(), r.Other);
    if (r.DroppedBuffers > 0) json.Number(DroppedBuffers.Name(), r.DroppedBuffers);
    json.Decimal(Rate.Name(), r.Rate, 3).Utc(StartUtc.Name(), r.StartUtc).End();
}

template <class TText>
void Write(TText& into, const TCriterionRecord& r) {
    using namespace field;
    TJsonWriter<TText> json(into);
    json.Text(Kind.Name(), kind::Criterion).Text(Criterion.Name(), NameOf(r.Criterion));
    // the limit as given, so that a run judged again by it is judged alike
    if (r.Criterion == TCriterion::Rate || r.Percent)
        AppendLimit(json.Open((r.Percent ? AtMostPercent : AtLeast).Name()).Into(), r.Limit);
    else
        json.Number(AtMost.Name(), CountIn(r.Limit));
    if (r.Criterion == TCriterion::Rate)
        json.Decimal(Value.Name(), r.Value, 3);
    else
        json.Number(Value.Name(), CountIn(r.Value));
    if (r.Criterion != TCriterion::Rate) json.Decimal(Percent.Name(), r.Share, 3);
    json.Bool(Passed.Name(), r.Passed).End();
}

void Write(std::string& into, const TMissingRecord& r);
void Write(std::string& into, const TDuplicateRecord& r);
void Write(std::string& into, const TNotKnownRecord& r);
void Write(std::string& into, const TEvidenceRecord& r);
void Write(std::string& into, const TStagesRecord& r);

// Each record read back from its object's fields: none where the object is no such record.
std::optional<TSenderTotalsRecord> ReadSenderTotals(const TJsonFields& fields);
std::optional<TListenerTotalsRecord> ReadListenTotals(const TJsonFields& fields);
std::optional<TIntervalRecord> ReadInterval(const TJsonFields& fields);
std::optional<TCriterionRecord> ReadCriterion(const TJsonFields& fields);
std::optional<TMissingRecord> ReadMissing(const TJsonFields& fields);
std::optional<TDuplicateRecord> ReadDuplicate(const TJsonFields& fields);
std::optional<TNotKnownRecord> ReadNotKnown(const TJsonFields& fields);
std::optional<TEvidenceRecord> ReadEvidence(const TJsonFields& fields);
std::optional<TStagesRecord> ReadStages(const TJsonFields& fields);

// Why an object's numbers or clock times are none a run of vesk writes (a count below 0 or
// past the most a count holds, or not whole; seconds past a century; a moment outside 1970 to
// 2261); empty where they are all such.
std::string NotARunsFigures(const TJsonFields& fields);

}  // namespace vesk::cli
