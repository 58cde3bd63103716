#include "judge/Evidence.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>

#include "console/Output.h"
#include "judge/Capture.h"
#include "judge/Log.h"
#include "listener/ListenOptions.h"
#include "page/WholeFile.h"
#include "shapes/CommandNames.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Judge);

std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The capture read into the count; false where it could not be.
// What a capture held, kept and said: read from a file, or watched live.
void SayCaptured(const TJudgeOptions& o, const TCaptureFacts& facts, TEvidenceRecord& record,
                 const TAnsiConverter& codePage) {
    record.Link = facts.Link;
    record.Packets = facts.Packets;
    record.Datagrams = facts.Datagrams;
    record.SplitPackets = facts.SplitPackets;
    record.Other = facts.Other;
    record.Fragments = facts.Fragments;
    record.Broken = facts.Broken;
    record.Cut = facts.Cut;
    record.CutShort = facts.CutShort;
    std::string line = record.File + ": " + Plural(facts.Packets, "packet", "packets") + ", " +
                       Plural(facts.Datagrams, "datagram", "datagrams") + " for port " +
                       std::to_string(o.Port);
    if (facts.SplitPackets > 0)
        line += " (" + std::to_string(facts.SplitPackets) + " " + field::SplitPackets.Text + ")";
    line += ", " + std::to_string(facts.Other) + " " + field::Other.Text;
    if (facts.Fragments > 0) line += ", " + std::to_string(facts.Fragments) + " fragments";
    if (facts.Broken > 0) line += ", " + std::to_string(facts.Broken) + " broken";
    if (facts.Cut > 0) line += ", " + std::to_string(facts.Cut) + " " + field::Cut.Text;
    SayJudged(line, codePage);
    if (facts.CutShort)
        SayJudged(record.File + ": " + field::CutShort.Text + " (" + facts.CutWhy +
                      "): judged to its last whole packet",
                  codePage);
}

bool ReadCaptureEvidence(const TJudgeOptions& o, TCounting& counting, TEvidenceRecord& record,
                         const TAnsiConverter& codePage) {
    TCaptureFacts facts;
    std::string why;
    if (!ReadCapture(o.Capture, o.Port, std::ref(counting), facts, why)) {
        SayJudged(o.Capture + ": " + why, codePage);
        return false;
    }
    SayCaptured(o, facts, record, codePage);
    return true;
}

// A signal ends a watch, which then gives its verdict.
std::atomic<bool> WatchStopped{false};
extern "C" void StopWatching(int) { WatchStopped = true; }

bool WatchEvidence(const TJudgeOptions& o, TCounting& counting, TEvidenceRecord& record,
                   const TAnsiConverter& codePage) {
    TCaptureFacts facts;
    std::string why;
    record.Watched = true;
    TWatchEnd end;
    end.Quiet = o.Quiet > 0 ? o.Quiet : ExpectQuietSeconds;
    end.Done = [&counting] { return counting.AllCame(); };
    end.Stop = &WatchStopped;
    std::signal(SIGINT, StopWatching);
    std::signal(SIGTERM, StopWatching);
    const auto ready = [&] {
        SayJudged("watching " + o.Watch + " for datagrams to port " + std::to_string(o.Port),
                  codePage);
        if (o.Ready.empty()) return;
        if (const int error = WriteWhole(o.Ready, o.Watch + ":" + std::to_string(o.Port) + "\n"))
            SayJudged("--ready " + o.Ready + ": " + std::strerror(error), codePage);
    };
    const bool watched =
        WatchCaptures(o.Watch, o.Port, end, ready, std::ref(counting), facts, record.Dropped, why);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!watched) {
        SayJudged("--watch " + o.Watch + ": " + why, codePage);
        return false;
    }
    SayCaptured(o, facts, record, codePage);
    if (record.Dropped > 0)
        SayJudged(o.Watch + ": the watch itself lost " + std::to_string(record.Dropped) +
                      " packets for want of room: as many of the missing may have reached the host",
                  codePage);
    else if (record.Dropped == 0)
        SayJudged(o.Watch + ": the watch itself lost nothing", codePage);
    return true;
}

bool ReadLogEvidence(const TJudgeOptions& o, TCounting& counting, TEvidenceRecord& record,
                     const TAnsiConverter& codePage) {
    TLogFacts facts;
    std::string why;
    if (!ReadLog(o.Log, {o.DigestField, o.TimeField}, std::ref(counting), facts, why)) {
        SayJudged(o.Log + ": " + why, codePage);
        return false;
    }
    record.Capture = false;
    record.Lines = facts.Lines;
    record.Digests = facts.Digests;
    record.Timed = facts.Timed;
    record.NoDigest = facts.NoDigest;
    SayJudged(o.Log + ": " + Plural(facts.Lines, "line", "lines") + ", " +
                  Plural(facts.Digests, "digest", "digests") + " (" + std::to_string(facts.Timed) +
                  " " + field::Timed.Text + "), " + std::to_string(facts.NoDigest) + " " +
                  field::NoDigest.Text,
              codePage);
    for (const auto& [number, text] : facts.FirstWithout)
        SayJudged(o.Log + ": line " + std::to_string(number) +
                      (o.DigestField.empty() ? " has no digest: "
                                             : " has no digest in \"" + o.DigestField + "\": ") +
                      text,
                  codePage);
    if (facts.NoDigest > static_cast<long long>(facts.FirstWithout.size()))
        SayJudged(
            o.Log + ": " +
                std::to_string(facts.NoDigest - static_cast<long long>(facts.FirstWithout.size())) +
                " more lines without a digest",
            codePage);
    SayJudged(o.Log +
                  ": a log names no source: each address's datagrams are placed in rounds by "
                  "their count alone, and their order is not judged",
              codePage);
    return true;
}

}  // namespace

void SayJudged(const std::string& utf8, const TAnsiConverter& codePage) {
    Say(stderr, Utf8ToUtf16(std::string(Name) + ": " + utf8 + "\n"), codePage);
}

bool ReadEvidence(const TJudgeOptions& options, bool capture, TCounting& counting,
                  TEvidenceRecord& record, const TAnsiConverter& codePage) {
    const bool watch = capture && !options.Watch.empty();
    record.File = watch ? options.Watch : capture ? options.Capture : options.Log;
    const bool read = watch     ? WatchEvidence(options, counting, record, codePage)
                      : capture ? ReadCaptureEvidence(options, counting, record, codePage)
                                : ReadLogEvidence(options, counting, record, codePage);
    counting.Flush();
    return read;
}

}  // namespace vesk::cli
