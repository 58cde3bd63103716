// The addresses of a run, in order: the arguments, with the lines of standard input where "-"
// stands (read once, each handed on as soon as it has arrived).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/TextSets.h"
#include "md5ansi/md5ansi.h"
#include "shapes/Shapes.h"

namespace vesk::cli {

// Where an address came from, for the line that reports it.
struct TOrigin {
    bool FromInput;  // a line of standard input, else an argument
    long long Number;
};

// "line 7" or "argument 2".
std::u16string Where(const TOrigin& origin);

// One address as it came, of any length: as much of it as the reports repeat, whether all of
// it was text in its character set, whether it is blank, and the digest a send of it carries,
// made as it streamed in.
struct TAddress {
    const std::u16string& Text;           // all of it, or its first ShownCharacters characters
    std::optional<std::uint64_t> Length;  // its length in bytes, where Text is not all of it
    bool Readable;
    bool Blank;             // nothing but U+0000..U+0020
    const TDigest& Digest;  // of the trimmed address in the code page, as the window's send
    const std::string& Charset;
    TOrigin Origin;
    // Whether the next address can be had without waiting for a producer.
    const std::function<bool()>& MoreReady;
    // How long reading it waited for its producer.
    std::chrono::steady_clock::duration Waited{};

    TShownAddress Shown() const { return {Text, Length}; }
};

// Why an address that is no text is refused.
std::string Unreadable(const std::string& charset);
// Why an address is refused: blank ("empty mail address"), or no text (Unreadable).
std::string WhyRefused(const TAddress& address);

// What a run of no address at all says.
inline constexpr const char* NoAddressGiven = "no mail address given";

// Standard input could not be read to its end.
struct EInputFailed {
    int Error;
};

// Its line: "COMMAND: standard input: REASON".
void SayInputFailed(const char* command, const EInputFailed& e, const TAnsiConverter& codePage);

// Calls each(address) for every address, and inputFailed when standard input could not be
// read to its end, then goes on with the arguments after "-"; gives how many addresses there
// were.
long long ForEachAddress(const std::vector<std::string>& arguments, const TTextSets& texts,
                         const std::function<void(const TAddress&)>& each,
                         const std::function<void(const EInputFailed&)>& inputFailed);

// The lines of a text that comes in pieces of any size (a list file), read by the rules of
// standard input's lines: each line's address handed on as soon as the line has ended.
class TAddressLines {
public:
    using TEach = std::function<void(const TAddress&)>;
    explicit TAddressLines(const TTextSets& texts);
    ~TAddressLines();
    TAddressLines(const TAddressLines&) = delete;
    TAddressLines& operator=(const TAddressLines&) = delete;
    // The next piece of the text.
    void Add(std::string_view piece, const TEach& each);
    // The end of the text, where its last line may have had no line break.
    void Finish(const TEach& each);
    // How many lines have been handed on.
    long long Lines() const noexcept;

private:
    class TState;
    std::unique_ptr<TState> fState;
};

// The lines of a text in memory, as TAddressLines reads them; gives how many there were.
long long ForEachAddressLine(std::string_view text, const TTextSets& texts,
                             const TAddressLines::TEach& each);

}  // namespace vesk::cli
