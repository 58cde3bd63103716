#include "judge/Evidence.h"

#include <functional>

#include "console/Output.h"
#include "judge/Capture.h"
#include "judge/Log.h"
#include "shapes/CommandNames.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

constexpr const char* Name = Prefix(TCommand::Judge);

void SayLine(const std::string& utf8, const TAnsiConverter& codePage) {
    Say(stderr, Utf8ToUtf16(std::string(Name) + ": " + utf8 + "\n"), codePage);
}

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

}  // namespace

bool ReadEvidence(const TJudgeOptions& options, bool capture, TCounting& counting,
                  TEvidenceRecord& record, const TAnsiConverter& codePage) {
    record.File = capture ? options.Capture : options.Log;
    const bool read = capture ? ReadCaptureEvidence(options, counting, record, codePage)
                              : ReadLogEvidence(options, counting, record, codePage);
    counting.Flush();
    return read;
}

}  // namespace vesk::cli
