#include "verdict/Words.h"

#include <algorithm>

#include "console/Output.h"
#include "shapes/CommandNames.h"
#include "shapes/FixedText.h"
#include "shapes/Records.h"
#include "shapes/Shapes.h"
#include "texts/Utf.h"

namespace vesk::cli {

TVerdictOut StandardVerdictOut(const TAnsiConverter& codePage) {
    return {[&codePage](const std::u16string& lines) { Say(stderr, lines, codePage); },
            [](const std::string& objects) { SayLines(stdout, objects); }};
}

std::u16string NameForPerson(const TShownName& name) {
    return PrintableAddress({Utf8ToUtf16(name.Text), name.Length});
}

namespace {

// "after line 9 at 1.23 s": the arrival of a line on either side of a run; "after line 9" where
// that line did not come in the run's round either.
std::u16string ArrivalText(const char* where, const TExpectEntry* e, float at, bool after) {
    if (!e) return Ascii(std::string(where) + (after ? " the list's end" : " the list's start"));
    TFixedText t;
    t << where << " line " << static_cast<long long>(e->Line);
    if (at >= 0) {
        t << " at ";
        t.Decimal(at, 2) << " s";
    }
    return Ascii(std::string(t.Data(), t.Size()));
}

// The names of a verdict, made and written a piece at a time: each missing run and duplicate
// as a line for a person and, with --json, an object.
class TVerdictNames {
public:
    // what is held before it is handed out, at most
    static constexpr std::size_t LargePiece = 1 << 20;

    TVerdictNames(const TExpectedList& list, bool json, TVerdictOut out, const char* command)
        : fList(list), fJson(json), fOut(std::move(out)), fHead(Ascii(command)) {}

    void Missing(const TMissingRun& run, const TStage* stage = nullptr) {
        WriteOut(LargePiece);
        // in a list gone through again, the round it is missing from, and where it fell there
        const std::u16string round =
            run.Round > 0 ? u"round " + Number(run.Round) + u", " : std::u16string();
        const std::u16string around = u"; " +
                                      ArrivalText("after", run.Before, run.BeforeAt, false) +
                                      u", " + ArrivalText("before", run.After, run.AfterAt, true);
        std::u16string missing = fHead + u": missing";
        if (stage) {
            missing += u' ';
            missing += Ascii(stage->Words);
        }
        missing += u": ";
        missing += round;
        if (run.Lines == 1) {
            fLines += missing + u"line " + Number(run.First->Line) + u": " + Person(*run.First);
            if (run.Missing > 1) fLines += u" (" + Number(run.Missing) + u" times)";
            fLines += around + u"\n";
        } else {
            fLines += missing + u"lines " + Number(run.First->Line) + u"-" +
                      Number(run.Last->Line) + u" (" + Number(run.Missing) + u" datagrams): " +
                      Person(*run.First) + u" to " + Person(*run.Last) + around + u"\n";
        }
        if (fJson) MissingObject(run, stage);
    }

    void Duplicate(const TExpectEntry& e, const TStage* stage = nullptr) {
        WriteOut(LargePiece);
        fLines += fHead + u": duplicate";
        if (stage) {
            fLines += u' ';
            fLines += Ascii(stage->Words);
        }
        fLines += u": line " + Number(e.Line) + u": " + Person(e) + u" (received " +
                  Number(e.Received) + u" times, expected " + Number(e.Expected) + u")\n";
        if (!fJson) return;
        Write(fObjects,
              TDuplicateRecord{e.Line, Named(e), e.Received, e.Expected, stage ? stage->Json : ""});
    }

    // The lines of the last round after the last datagram, which the listener cannot judge.
    void NotKnown(const TExpectedList::TNotKnown& tail) {
        if (tail.Lines == 0) return;
        fLines += fHead + u": not known: round " + Number(tail.Round) + u", lines " +
                  Number(tail.FirstLine) + u"-" + Number(tail.LastLine) + u" (" +
                  Number(tail.Lines) +
                  u" datagrams): after the last datagram; lost, or never sent\n";
        if (!fJson) return;
        Write(fObjects, TNotKnownRecord{tail.Round, tail.FirstLine, tail.LastLine, tail.Lines});
    }

    // What is held, out, where it is at least so much.
    void WriteOut(std::size_t atLeast) {
        if (fLines.size() >= atLeast / 2) {
            if (!fLines.empty()) fOut.Lines(fLines);
            fLines.clear();
        }
        if (fObjects.size() >= atLeast) {
            if (!fObjects.empty()) fOut.Objects(fObjects);
            fObjects.clear();
        }
    }

private:
    void MissingObject(const TMissingRun& run, const TStage* stage) {
        TMissingRecord r{run.Round,         run.First->Line,  run.Last->Line,
                         Named(*run.First), Named(*run.Last), run.Missing,
                         std::nullopt,      std::nullopt,     stage ? stage->Json : ""};
        if (run.BeforeAt >= 0) r.After = run.BeforeAt;
        if (run.AfterAt >= 0) r.Before = run.AfterAt;
        Write(fObjects, r);
    }
    std::u16string Person(const TExpectEntry& e) const { return NameForPerson(fList.NameOf(e)); }
    static std::u16string Number(unsigned long long n) { return Ascii(std::to_string(n)); }
    TNamed Named(const TExpectEntry& e) const {
        const TShownName n = fList.NameOf(e);
        return {std::string(n.Text), n.Length.has_value()};
    }

    const TExpectedList& fList;
    const bool fJson;
    const TVerdictOut fOut;
    const std::u16string fHead;
    std::string fObjects;
    std::u16string fLines;
};

}  // namespace

void SayVerdictNames(const TExpectedList& list, bool json, TVerdictOut out, const char* command) {
    SayVerdictNames(list, json, std::move(out), command, {});
}

void SayVerdictNames(const TExpectedList& list, bool json, TVerdictOut out, const char* command,
                     const std::vector<TStage>& stages) {
    TVerdictNames names(list, json, std::move(out), command);
    if (stages.empty()) list.ForEachMissingRun([&](const TMissingRun& run) { names.Missing(run); });
    for (const TStage& stage : stages)
        list.ForEachMissingRun([&](const TMissingRun& run) { names.Missing(run, &stage); },
                               stage.Holds);
    list.ForEachDuplicate([&](const TExpectEntry& e) {
        const std::size_t place = list.PlaceOf(e);
        const auto at = std::find_if(stages.begin(), stages.end(), [place](const TStage& stage) {
            return stage.Doubles && stage.Doubles(place);
        });
        names.Duplicate(e, at == stages.end() ? nullptr : &*at);
    });
    names.NotKnown(list.NotKnown());
    names.WriteOut(0);
}

}  // namespace vesk::cli
