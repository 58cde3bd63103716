#include "judge/Judge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/Machine.h"
#include "console/Output.h"
#include "judge/Capture.h"
#include "judge/Log.h"
#include "listener/ListenPage.h"
#include "page/Page.h"
#include "shapes/CommandNames.h"
#include "shapes/ExitCodes.h"
#include "shapes/Figures.h"
#include "shapes/FixedText.h"
#include "shapes/Records.h"
#include "texts/Utf.h"
#include "verdict/Senders.h"
#include "verdict/Verdict.h"
#include "verdict/Words.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Judge);

void SayLine(const std::string& utf8, const TAnsiConverter& codePage) {
    Say(stderr, Utf8ToUtf16(std::string(Name) + ": " + utf8 + "\n"), codePage);
}

// The evidence's datagrams counted as they are read: times from the first datagram's, which
// is the run's zero as the listener's is. They are counted in batches, so that the verdict asks
// for the memory of those ahead while it counts; a reader's payload lives only until its next,
// so each is copied, as far as it could be a digest (a payload past a digest's length is none,
// and one byte more keeps it so).
class TCounting {
public:
    static constexpr std::size_t Batch = 256, Kept = 33;
    TCounting(TExpectedList& list, TListenPage* page) : fList(list), fPage(page) {}
    ~TCounting() = default;
    TCounting(const TCounting&) = delete;
    TCounting& operator=(const TCounting&) = delete;

    void operator()(const TArrival& arrival) {
        TArrival& counted = fBatch[fHeld];
        counted = arrival;
        counted.Length = std::min(arrival.Length, Kept);
        std::copy_n(arrival.Data, counted.Length, fBytes[fHeld]);
        counted.Data = fBytes[fHeld];
        if (arrival.Seconds >= 0) {
            if (fZero < 0) fZero = arrival.Seconds;
            // a log's lines need not be in the order of their times
            counted.Seconds = std::max(arrival.Seconds - fZero, 0.0);
            if (fPage) fPage->Arrived(counted.Seconds, 1);
        }
        if (fPage && arrival.From.Family == TSource::TFamily::IPv4)
            fPage->From({{arrival.From.Address[0], arrival.From.Address[1], arrival.From.Address[2],
                          arrival.From.Address[3]},
                         arrival.From.Port});
        ++fReceived;
        if (++fHeld == Batch) Flush();
    }
    // What is held counted: at the evidence's end.
    void Flush() {
        fList.Count(fBatch, fHeld);
        fHeld = 0;
    }
    long long Received() const { return fReceived; }
    // the zero's moment, once a timed datagram has come
    std::optional<TUtc> ZeroUtc() const {
        if (fZero < 0) return std::nullopt;
        return TUtc(std::chrono::duration_cast<TUtc::duration>(
            std::chrono::milliseconds(static_cast<long long>(fZero * 1000 + 0.5))));
    }

private:
    TExpectedList& fList;
    TListenPage* fPage;
    TArrival fBatch[Batch];
    char fBytes[Batch][Kept];
    std::size_t fHeld = 0;
    double fZero = -1;
    long long fReceived = 0;
};

std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The capture read into the count; false where it could not be.
bool ReadCaptureEvidence(const TJudgeOptions& o, TCounting& counting, TEvidenceRecord& record,
                         const TAnsiConverter& codePage) {
    TCaptureFacts facts;
    std::string why;
    if (!ReadCapture(o.Capture, o.Port, std::ref(counting), facts, why)) {
        SayLine(o.Capture + ": " + why, codePage);
        return false;
    }
    record.Link = facts.Link;
    record.Packets = facts.Packets;
    record.Datagrams = facts.Datagrams;
    record.SplitPackets = facts.SplitPackets;
    record.Other = facts.Other;
    record.Fragments = facts.Fragments;
    record.Broken = facts.Broken;
    record.Cut = facts.Cut;
    record.CutShort = facts.CutShort;
    std::string line = o.Capture + ": " + Plural(facts.Packets, "packet", "packets") + ", " +
                       Plural(facts.Datagrams, "datagram", "datagrams") + " for port " +
                       std::to_string(o.Port);
    if (facts.SplitPackets > 0)
        line += " (" + std::to_string(facts.SplitPackets) + " " + field::SplitPackets.Text + ")";
    line += ", " + std::to_string(facts.Other) + " " + field::Other.Text;
    if (facts.Fragments > 0) line += ", " + std::to_string(facts.Fragments) + " fragments";
    if (facts.Broken > 0) line += ", " + std::to_string(facts.Broken) + " broken";
    if (facts.Cut > 0) line += ", " + std::to_string(facts.Cut) + " " + field::Cut.Text;
    SayLine(line, codePage);
    if (facts.CutShort)
        SayLine(o.Capture + ": " + field::CutShort.Text + " (" + facts.CutWhy +
                    "): judged to its last whole packet",
                codePage);
    return true;
}

bool ReadLogEvidence(const TJudgeOptions& o, TCounting& counting, TEvidenceRecord& record,
                     const TAnsiConverter& codePage) {
    TLogFacts facts;
    std::string why;
    if (!ReadLog(o.Log, {o.DigestField, o.TimeField}, std::ref(counting), facts, why)) {
        SayLine(o.Log + ": " + why, codePage);
        return false;
    }
    record.Capture = false;
    record.Lines = facts.Lines;
    record.Digests = facts.Digests;
    record.Timed = facts.Timed;
    record.NoDigest = facts.NoDigest;
    SayLine(o.Log + ": " + Plural(facts.Lines, "line", "lines") + ", " +
                Plural(facts.Digests, "digest", "digests") + " (" + std::to_string(facts.Timed) +
                " " + field::Timed.Text + "), " + std::to_string(facts.NoDigest) + " " +
                field::NoDigest.Text,
            codePage);
    for (const auto& [number, text] : facts.FirstWithout)
        SayLine(o.Log + ": line " + std::to_string(number) +
                    (o.DigestField.empty() ? " has no digest: "
                                           : " has no digest in \"" + o.DigestField + "\": ") +
                    text,
                codePage);
    if (facts.NoDigest > static_cast<long long>(facts.FirstWithout.size()))
        SayLine(
            o.Log + ": " +
                std::to_string(facts.NoDigest - static_cast<long long>(facts.FirstWithout.size())) +
                " more lines without a digest",
            codePage);
    SayLine(o.Log +
                ": a log names no source: each address's datagrams are placed in rounds by "
                "their count alone, and their order is not judged",
            codePage);
    return true;
}

std::vector<TFigure> Facts(const TJudgeOptions& o, const std::string& startUtc,
                           const TAnsiConverter& codePage) {
    std::vector<TFigure> facts = RunFigures(o.CommandLine, startUtc, codePage.Charset());
    facts.push_back(Figure(field::EvidenceFile, o.Capture.empty() ? o.Log : o.Capture));
    return facts;
}

// The verdict's end: its names, its totals, its page; gives the exit code.
int SayVerdict(const TJudgeOptions& o, const TExpectedList& list, const TCounting& counting,
               const TEvidenceRecord& evidence, const std::vector<TFigure>& facts,
               TListenPage* page, TUtc start, const TAnsiConverter& codePage) {
    if (const std::optional<TUtc> zero = counting.ZeroUtc()) {
        std::string utc;
        AppendUtc(utc, *zero);
        SayLine("times are seconds after the first datagram, at " + utc, codePage);
    }
    SayVerdictNames(list, o.Json, StandardVerdictOut(codePage), Name);
    int status = list.Passed() ? ExitOk : ExitFailed;
    if (page) {
        std::string why;
        TListenFigures figures;
        figures.Received = counting.Received();
        if (!WritePage(o.Report, page->Page(facts, figures, &list), why)) {
            SayLine("--report " + o.Report + ": " + why, codePage);
            status = ExitFailed;
        }
    }
    if (o.Json) {
        std::string lines;
        Write(lines, evidence);
        TListenerTotalsRecord totals;
        totals.Received = counting.Received();
        totals.Counts = list.Counts(counting.Received());
        totals.FirstUtc = counting.ZeroUtc();
        totals.StartUtc = start;
        Write(lines, totals);
        SayCounted(stdout, lines);
    }
    TFixedText counts;
    counts << Name << ": ";
    list.SayCounts(counting.Received(), counts);
    counts << "\n";
    SayUtf8(stderr, std::string_view(counts.Data(), counts.Size()));
    return status;
}

}  // namespace

int Judge(const TJudgeOptions& o, const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    const TUtc start = std::chrono::time_point_cast<TUtc::duration>(TUtc::clock::now());
    std::string startUtc, why;
    AppendUtc(startUtc, start);
    const std::atomic<bool> giveUp{false};
    const std::unique_ptr<TExpectedList> list =
        TExpectedList::Read(o.Expect, o.Repeat, texts, why, giveUp, o.SentCount);
    if (!list || ((o.Rounds || !o.Senders.empty()) && !list->JudgeRounds(why))) {
        SayLine(o.Expect + ": " + why, codePage);
        return ExitUsage;
    }
    const std::vector<TFigure> facts = Facts(o, startUtc, codePage);
    if (o.Json) SayCounted(stdout, RunObjectLine(facts));
    std::unique_ptr<TListenPage> page;
    if (!o.Report.empty()) page = std::make_unique<TListenPage>();
    TCounting counting(*list, page.get());
    TEvidenceRecord evidence;
    evidence.File = o.Capture.empty() ? o.Log : o.Capture;
    const bool read = o.Capture.empty() ? ReadLogEvidence(o, counting, evidence, codePage)
                                        : ReadCaptureEvidence(o, counting, evidence, codePage);
    counting.Flush();
    if (!read) return ExitFailed;
    Settle(*list, o.Senders, Name, codePage);
    return SayVerdict(o, *list, counting, evidence, facts, page.get(), start, codePage);
}

}  // namespace vesk::cli
