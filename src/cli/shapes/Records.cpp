#include "shapes/Records.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk::cli {
namespace {

// The count digits of text from at, as a number; -1 where they are not all digits.
long long Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    long long n = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

const TJsonValue* FieldOf(const TJsonFields& fields, const TField& field) {
    const auto it = fields.find(field.Json);
    return it == fields.end() ? nullptr : &it->second;
}

bool Is(const TJsonFields& fields, const char* kindName) {
    const std::string* k = TextField(fields, field::Kind.Json);
    return k && *k == kindName;
}

long long Whole(const TJsonFields& fields, const TField& field) {
    return WholeField(fields, field.Json);
}

std::optional<double> Decimal(const TJsonFields& fields, const TField& field) {
    return NumberField(fields, field.Json);
}

// A count the system may not keep: -1 for null or none.
long long CountOf(const TJsonFields& fields, const TField& field) {
    const TJsonValue* v = FieldOf(fields, field);
    return v && v->Kind == TJsonValue::TKind::Number ? WholeField(fields, field.Json) : -1;
}

TNamed NamedOf(const TJsonFields& fields, const TField& field) {
    static constexpr std::string_view Mark = "\u2026";
    const std::string* text = TextField(fields, field.Json);
    if (!text) return {};
    TNamed named{*text, false};
    if (named.Text.ends_with(Mark)) {
        named.Text.resize(named.Text.size() - Mark.size());
        named.Shortened = true;
    }
    return named;
}

}  // namespace

std::optional<double> CivilSeconds(long long y, long long m, long long d, long long h,
                                   long long min, double s) {
    // the system clock's own range, from 1970 to where its nanoseconds end (2262)
    if (y < 1970 || y > 2261 || m < 1 || m > 12 || d < 1 || h < 0 || h > 23 || min < 0 ||
        min > 59 || !(s >= 0) || s >= 61)
        return std::nullopt;
    // no such day as February's 30th, nor its 29th outside a leap year
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > Days[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
    // days since 1970-01-01 of the civil date, in eras of 400 years
    const long long year = m <= 2 ? y - 1 : y, era = year / 400, yoe = year - era * 400;
    const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = era * 146'097 + doe - 719'468;
    return double(days) * 86'400 + double(h * 3600 + min * 60) + s;
}

std::optional<double> UtcSeconds(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS.mmmZ, as AppendUtc writes it
    if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != '.' || t[23] != 'Z')
        return std::nullopt;
    const long long s = Digits(t, 17, 2), ms = Digits(t, 20, 3);
    if (s < 0 || s > 60 || ms < 0) return std::nullopt;
    return CivilSeconds(Digits(t, 0, 4), Digits(t, 5, 2), Digits(t, 8, 2), Digits(t, 11, 2),
                        Digits(t, 14, 2), double(s) + double(ms) / 1000);
}

std::optional<TUtc> ReadUtc(const TJsonFields& fields, const TField& field) {
    const std::string* text = TextField(fields, field.Json);
    const std::optional<double> seconds = text ? UtcSeconds(*text) : std::nullopt;
    if (!seconds) return std::nullopt;
    const auto ms = std::chrono::milliseconds(std::llround(*seconds * 1000));
    return TUtc(std::chrono::duration_cast<TUtc::duration>(ms));
}

void Write(std::string& into, const TMissingRecord& r) {
    using namespace field;
    TJsonWriter<std::string> json(into);
    json.Text(Kind.Name(), kind::Missing);
    if (!r.Stage.empty()) json.Text(Stage.Name(), r.Stage);
    if (r.Round > 0) json.Number(Round.Name(), r.Round);
    if (r.FirstLine == r.LastLine) {
        json.Number(Line.Name(), r.FirstLine);
        json.Shortened(Address.Name(), r.FirstAddress.Text, r.FirstAddress.Shortened);
    } else {
        json.Number(FirstLine.Name(), r.FirstLine).Number(LastLine.Name(), r.LastLine);
        json.Shortened(FirstAddress.Name(), r.FirstAddress.Text, r.FirstAddress.Shortened);
        json.Shortened(LastAddress.Name(), r.LastAddress.Text, r.LastAddress.Shortened);
    }
    json.Unsigned(Count.Name(), r.Count);
    // where it fell, for a page made later of the saved lines
    if (r.After) json.Decimal(After.Name(), *r.After, 3);
    if (r.Before) json.Decimal(Before.Name(), *r.Before, 3);
    json.End();
}

void Write(std::string& into, const TDuplicateRecord& r) {
    using namespace field;
    TJsonWriter<std::string> json(into);
    json.Text(Kind.Name(), kind::Duplicate);
    if (!r.Stage.empty()) json.Text(Stage.Name(), r.Stage);
    json.Number(Line.Name(), r.Line);
    json.Shortened(Address.Name(), r.Address.Text, r.Address.Shortened);
    json.Unsigned(Received.Name(), r.Received).Unsigned(Expected.Name(), r.Expected).End();
}

void Write(std::string& into, const TNotKnownRecord& r) {
    using namespace field;
    TJsonWriter<std::string> json(into);
    json.Text(Kind.Name(), kind::NotKnown).Number(Round.Name(), r.Round);
    json.Number(FirstLine.Name(), r.FirstLine).Number(LastLine.Name(), r.LastLine);
    json.Unsigned(Count.Name(), r.Count).End();
}

void Write(std::string& into, const TEvidenceRecord& r) {
    using namespace field;
    TJsonWriter<std::string> json(into);
    json.Text(Kind.Name(), kind::Evidence).Text(EvidenceFile.Name(), r.File);
    if (r.Capture) {
        json.Text(Format.Name(), r.Watched ? "watch" : "capture").Number(Link.Name(), r.Link);
        json.Number(Packets.Name(), r.Packets).Number(Datagrams.Name(), r.Datagrams);
        json.Number(SplitPackets.Name(), r.SplitPackets).Number(Other.Name(), r.Other);
        json.Number(Fragments.Name(), r.Fragments).Number(Broken.Name(), r.Broken);
        json.Number(Cut.Name(), r.Cut);
        if (r.CutShort) json.Bool(CutShort.Name(), true);
        if (r.Watched) json.Count(Dropped.Name(), r.Dropped);
    } else {
        json.Text(Format.Name(), "log").Number(Lines.Name(), r.Lines);
        json.Number(Digests.Name(), r.Digests).Number(Timed.Name(), r.Timed);
        json.Number(NoDigest.Name(), r.NoDigest);
    }
    json.End();
}

void Write(std::string& into, const TStagesRecord& r) {
    using namespace field;
    TJsonWriter<std::string> json(into);
    json.Text(Kind.Name(), kind::Stages);
    if (r.NotSent >= 0) json.Number(NotSent.Name(), r.NotSent);
    if (r.OnTheWay >= 0) json.Number(OnTheWay.Name(), r.OnTheWay);
    if (r.InTheService >= 0) json.Number(InTheService.Name(), r.InTheService);
    json.End();
}

std::optional<TSenderTotalsRecord> ReadSenderTotals(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::Totals) || !Decimal(f, Sent)) return std::nullopt;
    TSenderTotalsRecord t;
    t.Sent = Whole(f, Sent);
    t.Failed = Whole(f, Failed);
    t.Refused = Whole(f, Refused);
    t.Seconds = Decimal(f, Seconds).value_or(0);
    t.Rate = Decimal(f, Rate).value_or(0);
    t.Asked = Decimal(f, Asked).value_or(0);
    t.NotLogged = Whole(f, NotLogged);
    if (const std::string* ended = TextField(f, Ended.Json))
        t.Ended = *ended == "count" ? TSenderTotalsRecord::TEnded::Count
                                    : TSenderTotalsRecord::TEnded::Duration;
    t.StartUtc = ReadUtc(f, StartUtc).value_or(TUtc{});
    return t;
}

std::optional<TListenerTotalsRecord> ReadListenTotals(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::Totals) || !Decimal(f, Received)) return std::nullopt;
    TListenerTotalsRecord t;
    t.Received = Whole(f, Received);
    t.Dropped = CountOf(f, Dropped);
    t.DroppedBuffers = Whole(f, DroppedBuffers);
    t.Unread = Whole(f, Unread);
    t.NotLogged = Whole(f, NotLogged);
    if (Decimal(f, Expected)) {
        TVerdictCounts c;
        c.Expected = Whole(f, Expected);
        c.Distinct = Whole(f, Distinct);
        c.Missing = Whole(f, MissingCount);
        c.Duplicates = Whole(f, Duplicates);
        c.Unknown = Whole(f, Unknown);
        c.Malformed = Whole(f, Malformed);
        c.Reordered = Whole(f, Reordered);
        c.Sources = Whole(f, Sources);
        const TJsonValue* more = FieldOf(f, MoreSources);
        c.MoreSources = more && more->Kind == TJsonValue::TKind::True;
        c.NotJudgedForOrder = Whole(f, NotJudgedForOrder);
        c.NotKnown = Whole(f, NotKnownCount);
        c.Timed = Decimal(f, First).has_value();
        c.First = Decimal(f, First).value_or(0);
        c.Last = Decimal(f, Last).value_or(0);
        c.Rate = c.Timed ? Decimal(f, Rate).value_or(0) : 0;
        t.Counts = c;
    }
    t.FirstUtc = ReadUtc(f, FirstUtc);
    t.StartUtc = ReadUtc(f, StartUtc).value_or(TUtc{});
    return t;
}

std::optional<TIntervalRecord> ReadInterval(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::Interval)) return std::nullopt;
    TIntervalRecord r;
    r.Sending = !Decimal(f, Received).has_value();
    r.Start = Decimal(f, Start).value_or(0);
    r.End = Decimal(f, End).value_or(0);
    r.Counted = Whole(f, r.Sending ? Sent : Received);
    r.Other = CountOf(f, r.Sending ? Failed : Dropped);
    r.DroppedBuffers = Whole(f, DroppedBuffers);
    r.Rate = Decimal(f, Rate).value_or(0);
    r.StartUtc = ReadUtc(f, StartUtc).value_or(TUtc{});
    return r;
}

std::optional<TCriterionRecord> ReadCriterion(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::Criterion)) return std::nullopt;
    const std::string* name = TextField(f, Criterion.Json);
    if (!name) return std::nullopt;
    TCriterionRecord r;
    const auto known = std::find(std::begin(CriterionNames), std::end(CriterionNames), *name);
    if (known == std::end(CriterionNames)) return std::nullopt;
    r.Criterion = TCriterion(known - std::begin(CriterionNames));
    const std::optional<double> limit = r.Criterion == TCriterion::Rate ? Decimal(f, AtLeast)
                                        : Decimal(f, AtMost)            ? Decimal(f, AtMost)
                                                                        : Decimal(f, AtMostPercent);
    if (!limit) return std::nullopt;
    r.Limit = *limit;
    r.Percent = r.Criterion != TCriterion::Rate && !Decimal(f, AtMost);
    r.Value = Decimal(f, Value).value_or(0);
    r.Share = Decimal(f, Percent).value_or(0);
    const TJsonValue* passed = FieldOf(f, Passed);
    r.Passed = passed && passed->Kind == TJsonValue::TKind::True;
    return r;
}

std::optional<TMissingRecord> ReadMissing(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::Missing)) return std::nullopt;
    TMissingRecord r;
    r.Round = std::uint32_t(std::max(Whole(f, Round), 0ll));
    // a run of one line names it as "line" and "address"
    const bool one = f.count(Line.Json) > 0;
    r.FirstLine = Whole(f, one ? Line : FirstLine);
    r.LastLine = Whole(f, one ? Line : LastLine);
    r.FirstAddress = NamedOf(f, one ? Address : FirstAddress);
    r.LastAddress = NamedOf(f, one ? Address : LastAddress);
    r.Count = static_cast<unsigned long long>(std::max(Whole(f, Count), 0ll));
    r.After = Decimal(f, After);
    r.Before = Decimal(f, Before);
    if (const std::string* stage = TextField(f, Stage.Json)) r.Stage = *stage;
    return r;
}

std::optional<TDuplicateRecord> ReadDuplicate(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::Duplicate)) return std::nullopt;
    const std::string* stage = TextField(f, Stage.Json);
    return TDuplicateRecord{Whole(f, Line), NamedOf(f, Address),
                            static_cast<unsigned long long>(std::max(Whole(f, Received), 0ll)),
                            static_cast<unsigned long long>(std::max(Whole(f, Expected), 0ll)),
                            stage ? *stage : std::string()};
}

std::optional<TNotKnownRecord> ReadNotKnown(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::NotKnown)) return std::nullopt;
    return TNotKnownRecord{std::uint32_t(std::max(Whole(f, Round), 0ll)), Whole(f, FirstLine),
                           Whole(f, LastLine),
                           static_cast<unsigned long long>(std::max(Whole(f, Count), 0ll))};
}

std::optional<TEvidenceRecord> ReadEvidence(const TJsonFields& f) {
    using namespace field;
    const std::string* file = TextField(f, EvidenceFile.Json);
    const std::string* format = TextField(f, Format.Json);
    if (!Is(f, kind::Evidence) || !file || !format) return std::nullopt;
    TEvidenceRecord r;
    r.File = *file;
    r.Watched = *format == "watch";
    r.Capture = *format == "capture" || r.Watched;
    if (r.Capture) {
        r.Link = Whole(f, Link);
        r.Packets = Whole(f, Packets);
        r.Datagrams = Whole(f, Datagrams);
        r.SplitPackets = Whole(f, SplitPackets);
        r.Other = Whole(f, Other);
        r.Fragments = Whole(f, Fragments);
        r.Broken = Whole(f, Broken);
        r.Cut = Whole(f, Cut);
        const auto cut = f.find(CutShort.Json);
        r.CutShort = cut != f.end() && cut->second.Kind == TJsonValue::TKind::True;
        if (r.Watched) {
            const auto dropped = f.find(Dropped.Json);
            r.Dropped = dropped != f.end() && dropped->second.Kind == TJsonValue::TKind::Number
                            ? Whole(f, Dropped)
                            : -1;
        }
    } else {
        r.Lines = Whole(f, Lines);
        r.Digests = Whole(f, Digests);
        r.Timed = Whole(f, Timed);
        r.NoDigest = Whole(f, NoDigest);
    }
    return r;
}

std::optional<TStagesRecord> ReadStages(const TJsonFields& f) {
    using namespace field;
    if (!Is(f, kind::Stages)) return std::nullopt;
    const auto count = [&](const TField& field) {
        return f.count(field.Json) ? std::max(Whole(f, field), 0ll) : -1;
    };
    return TStagesRecord{count(NotSent), count(OnTheWay), count(InTheService)};
}

namespace {

// The fields a run writes as counts, whole and from 0 to the most a count holds, and those it
// writes as seconds or rates, finite and from 0.
constexpr const TField* CountFields[] = {
    &field::Sent,     &field::Failed,        &field::Refused,          &field::NotLogged,
    &field::Received, &field::Dropped,       &field::DroppedBuffers,   &field::Unread,
    &field::Expected, &field::Distinct,      &field::MissingCount,     &field::Duplicates,
    &field::Unknown,  &field::Malformed,     &field::Reordered,        &field::Sources,
    &field::Count,    &field::Line,          &field::FirstLine,        &field::LastLine,
    &field::Round,    &field::NotKnownCount, &field::NotJudgedForOrder};
constexpr const TField* MeasureFields[] = {&field::Seconds, &field::Rate,  &field::Asked,
                                           &field::Start,   &field::End,   &field::First,
                                           &field::Last,    &field::After, &field::Before};
// the most seconds a run may name: a century
constexpr double MostSeconds = 100.0 * 365.25 * 86'400, MostRate = 1e12;

}  // namespace

std::string NotARunsFigures(const TJsonFields& fields) {
    for (const TField* f : CountFields) {
        const auto it = fields.find(f->Json);
        if (it == fields.end() || it->second.Kind != TJsonValue::TKind::Number) continue;
        const std::optional<double> v = NumberField(fields, f->Json);
        if (!v || *v < 0 || *v > 9223372036854775807.0 || *v != std::floor(*v))
            return std::string("\"") + f->Json + "\": " + it->second.Text + " is no count";
    }
    for (const TField* f : MeasureFields) {
        const auto it = fields.find(f->Json);
        if (it == fields.end() || it->second.Kind != TJsonValue::TKind::Number) continue;
        const std::optional<double> v = NumberField(fields, f->Json);
        const double most = f == &field::Rate || f == &field::Asked ? MostRate : MostSeconds;
        if (!v || *v < 0 || *v > most)
            return std::string("\"") + f->Json + "\": " + it->second.Text + " is out of range";
    }
    for (const TField* f : {&field::StartUtc, &field::FirstUtc})
        if (const std::string* utc = TextField(fields, f->Json); utc && !UtcSeconds(*utc))
            return std::string("\"") + f->Json + "\": \"" + *utc +
                   "\" is no moment vesk writes (UTC, 1970 to 2261)";
    return {};
}

}  // namespace vesk::cli
