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
#include "judge/Evidence.h"
#include "judge/Stages.h"
#include "listener/ListenPage.h"
#include "page/Junit.h"
#include "page/Page.h"
#include "shapes/CommandNames.h"
#include "shapes/ExitCodes.h"
#include "shapes/Figures.h"
#include "shapes/FixedText.h"
#include "shapes/Records.h"
#include "texts/Utf.h"
#include "verdict/Criteria.h"
#include "verdict/Senders.h"
#include "verdict/Verdict.h"
#include "verdict/Words.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Judge);

std::vector<TFigure> Facts(const TJudgeOptions& o, const std::string& startUtc,
                           const TAnsiConverter& codePage) {
    std::vector<TFigure> facts = RunFigures(o.CommandLine, startUtc, codePage.Charset());
    for (const std::string* file : {&o.Capture, &o.Watch, &o.Log})
        if (!file->empty()) facts.push_back(Figure(field::EvidenceFile, *file));
    return facts;
}

// One piece of evidence and the verdict on it.
struct TJudged {
    bool Capture = false;
    std::unique_ptr<TExpectedList> List;
    std::unique_ptr<TListenPage> Page;
    std::unique_ptr<TCounting> Counting;
    TEvidenceRecord Record;
};

// Where the lost datagrams were lost: said, and kept in record; the stages the names are told by.
std::vector<TStage> SayStages(const TJudgeOptions& o, const std::vector<TJudged>& judged,
                              TStagesRecord& record, const TAnsiConverter& codePage) {
    std::optional<TSendersFailed> failed;
    if (!o.Senders.empty()) {
        std::string why;
        failed = SendersFailed(o.Senders, why);
        if (!failed) SayJudged("--senders " + o.Senders + ": " + why, codePage);
    }
    const TJudged& named = judged.back();
    const TExpectedList* capture = judged.size() > 1 ? judged.front().List.get() : nullptr;
    if (capture && !capture->SamePlaces(*named.List)) {
        SayJudged(o.Expect + ": changed between its readings: no stage is told", codePage);
        return {};
    }
    TStaging staging = StagesOf(*named.List, capture, named.Capture, failed ? &*failed : nullptr);
    record = staging.Counts;
    std::string line = "lost:";
    const auto add = [&](long long n, const TField& field) {
        if (n < 0) return;
        line += (line.size() > 5 ? ", " : " ") + std::to_string(n) + " " + field.Text;
    };
    add(record.NotSent, field::NotSent);
    add(record.OnTheWay, field::OnTheWay);
    add(record.InTheService, field::InTheService);
    if (line.size() > 5) SayJudged(line, codePage);
    return std::move(staging.Stages);
}

// The criteria as a JUnit file, where one was asked for: false, said, where it could not be.
bool WrittenJunit(const std::string& path, const TCriteriaResults& results, TUtc start,
                  const TAnsiConverter& codePage) {
    if (path.empty()) return true;
    const double seconds = std::chrono::duration<double>(TUtc::clock::now() - start).count();
    std::string why;
    if (WriteJunit(path, Name, {results.begin(), results.end()}, seconds, start, why)) return true;
    SayJudged("--junit " + path + ": " + why, codePage);
    return false;
}

// The page of the verdict, where one was asked for: false, said, where it could not be written.
bool WrittenPage(const TJudgeOptions& o, const TJudged& named, const std::vector<TStage>& stages,
                 const TCriteriaResults& results, const std::vector<TFigure>& facts,
                 const TAnsiConverter& codePage) {
    named.Page->Judged(results, o.Criteria.Given());
    named.Page->Stages(stages);
    named.Page->Titled(Name);
    std::string why;
    TListenFigures figures;
    figures.Received = named.Counting->Received();
    figures.FirstUtc = named.Counting->ZeroUtc();
    if (WritePage(o.Report, named.Page->Page(facts, figures, named.List.get()), why)) return true;
    SayJudged("--report " + o.Report + ": " + why, codePage);
    return false;
}

// The verdict's end: the counts of each piece of evidence, the names (by stage, where more than
// one tells them), the totals and the page; gives the exit code.
int SayVerdict(const TJudgeOptions& o, const std::vector<TJudged>& judged,
               const std::vector<TFigure>& facts, TUtc start, const TAnsiConverter& codePage) {
    const TJudged& named = judged.back();
    const TCounting& counting = *named.Counting;
    if (const std::optional<TUtc> zero = counting.ZeroUtc()) {
        std::string utc;
        AppendUtc(utc, *zero);
        SayJudged("times are seconds after the first datagram, at " + utc, codePage);
    }
    TStagesRecord stagesRecord;
    const bool staged = judged.size() > 1 || !o.Senders.empty();
    const std::vector<TStage> stages =
        staged ? SayStages(o, judged, stagesRecord, codePage) : std::vector<TStage>();
    SayVerdictNames(*named.List, o.Json, StandardVerdictOut(codePage), Name, stages);
    const long long received = counting.Received();
    const TCriteriaResults results =
        JudgeCriteria(o.Criteria, named.List->Counts(received), received);
    int status = results.Passed() ? ExitOk : ExitCriteria;
    if (!WrittenJunit(o.Criteria.Junit, results, start, codePage)) status = ExitFailed;
    if (named.Page && !WrittenPage(o, named, stages, results, facts, codePage)) status = ExitFailed;
    if (o.Json) {
        std::string lines;
        for (const TJudged& j : judged) Write(lines, j.Record);
        if (staged) Write(lines, stagesRecord);
        TListenerTotalsRecord totals;
        totals.Received = counting.Received();
        totals.Counts = named.List->Counts(counting.Received());
        totals.FirstUtc = counting.ZeroUtc();
        totals.StartUtc = start;
        Write(lines, totals);
        if (o.Criteria.Given())
            for (const TCriterionRecord& r : results) Write(lines, r);
        SayCounted(stdout, lines);
    }
    for (const TJudged& j : judged) {
        TFixedText counts;
        counts << Name << ": ";
        if (judged.size() > 1) counts << j.Record.File << ": ";
        j.List->SayCounts(j.Counting->Received(), counts);
        counts << "\n";
        SayUtf8(stderr, std::string_view(counts.Data(), counts.Size()));
    }
    if (o.Criteria.Given()) {
        std::string lines;
        SayCriteria(lines, Name, results, TCriteriaMarks::For(codePage));
        SayUtf8(stderr, lines);
    }
    return status;
}

}  // namespace

int Judge(const TJudgeOptions& o, const TTextSets& texts) {
    const TAnsiConverter& codePage = texts.CodePage;
    const TUtc start = std::chrono::time_point_cast<TUtc::duration>(TUtc::clock::now());
    std::string startUtc;
    AppendUtc(startUtc, start);
    const std::vector<TFigure> facts = Facts(o, startUtc, codePage);
    // the capture first, as the earlier stage; each piece against a list of its own
    std::vector<TJudged> judged;
    for (const bool capture : {true, false}) {
        if (capture ? o.Capture.empty() && o.Watch.empty() : o.Log.empty()) continue;
        TJudged j;
        j.Capture = capture;
        std::string why;
        const std::atomic<bool> giveUp{false};
        j.List = TExpectedList::Read(o.Expect, o.Repeat, texts, why, giveUp, o.SentCount);
        if (!j.List || ((o.Rounds || !o.Senders.empty()) && !j.List->JudgeRounds(why))) {
            SayJudged(o.Expect + ": " + why, codePage);
            return ExitUsage;
        }
        judged.push_back(std::move(j));
    }
    if (o.Json) SayCounted(stdout, RunObjectLine(facts));
    if (!o.Report.empty()) judged.back().Page = std::make_unique<TListenPage>();
    for (TJudged& j : judged) {
        j.Counting = std::make_unique<TCounting>(*j.List, j.Page.get());
        if (!ReadEvidence(o, j.Capture, *j.Counting, j.Record, codePage)) return ExitFailed;
        Settle(*j.List, o.Senders, Name, codePage);
    }
    return SayVerdict(o, judged, facts, start, codePage);
}

}  // namespace vesk::cli
