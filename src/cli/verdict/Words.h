// The verdict's names: each missing run, duplicate and what cannot be known, as a line for a
// person and, with --json, an object; made and handed out a piece at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "texts/AnsiText.h"
#include "verdict/Verdict.h"

namespace vesk::cli {

// Where the names go: the lines for a person (standard error), the objects (standard output).
struct TVerdictOut {
    std::function<void(const std::u16string&)> Lines;
    std::function<void(const std::string&)> Objects;
};
// To standard error in the code page, and to standard output; each write checked.
TVerdictOut StandardVerdictOut(const TAnsiConverter& codePage);

// An address in a line for a person: made printable, and shortened as vesk send shortens it.
std::u16string NameForPerson(const TShownName& name);

// What never came, in runs of lines, and what came too often, in the order of the list: handed
// out as they are found, a piece at a time, so that millions of them take no more memory than one.
// command: the prefix of each line ("vesk listen").
void SayVerdictNames(const TExpectedList& list, bool json, TVerdictOut out, const char* command);

// A stage of a run, where evidence from more than one names the stage each missing datagram was
// lost at: its words in a line ("on the way to the host"), its name in JSON ("wire"), and which
// addresses in which round it lost.
struct TStage {
    const char* Words;
    const char* Json;
    TExpectedList::TKeep Holds;
    // the addresses doubled there, by their places; none where empty
    std::function<bool(std::size_t place)> Doubles = {};
};

// The same, each missing datagram named with the stage that lost it, stage by stage.
void SayVerdictNames(const TExpectedList& list, bool json, TVerdictOut out, const char* command,
                     const std::vector<TStage>& stages);

}  // namespace vesk::cli
