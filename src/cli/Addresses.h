// The addresses of a run, in order: the arguments, with the lines of standard input where "-"
// stands (read once, each handed on as soon as it has arrived).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TextSets.h"

namespace vesk::cli {

// Where an address came from, for the line that reports it.
struct TOrigin {
    bool FromInput;  // a line of standard input, else an argument
    long long Number;
};

// "line 7" or "argument 2".
std::u16string Where(const TOrigin& origin);

// One address as it came: its text, and whether all of it was text in its character set.
struct TAddress {
    const std::u16string& Text;
    bool Readable;
    const std::string& Charset;
    TOrigin Origin;
    // Whether the next address can be had without waiting for a producer.
    const std::function<bool()>& MoreReady;
};

// Why an address that is no text is refused.
std::string Unreadable(const std::string& charset);

// Standard input could not be read to its end.
struct EInputFailed {
    int Error;
};

// Calls each(address) for every address, and inputFailed when standard input could not be
// read to its end, then goes on with the arguments after "-"; gives how many addresses there
// were.
long long ForEachAddress(const std::vector<std::string>& arguments, const TTextSets& texts,
                         const std::function<void(const TAddress&)>& each,
                         const std::function<void(const EInputFailed&)>& inputFailed);

}  // namespace vesk::cli
