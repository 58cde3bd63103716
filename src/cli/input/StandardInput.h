// The lines of standard input, each handed on as soon as it has arrived, a line of any
// length in pieces of a bounded size.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace vesk::cli {

class TLineReader {
public:
    static constexpr std::size_t PieceBytes = 65536;

    TLineReader() = default;
    ~TLineReader();
    TLineReader(const TLineReader&) = delete;
    TLineReader& operator=(const TLineReader&) = delete;

    // The next piece of a line, without its line break ("\n" or "\r\n"): the whole line when
    // it fits the reader's buffer (PieceBytes), else a buffer's worth at a time, the last
    // piece saying that the line ends with it. False at the end of the input or when it could
    // not be read. The text stays valid until the next call.
    bool Next(std::string_view& piece, bool& lineEnds);
    // Why the input ended early (an errno), or 0 when it came to its end.
    int Error() const noexcept { return fError; }
    // Whether the next line (or the end) can be had without waiting; false where that cannot
    // be known.
    bool MoreReady() const;
    // Whether a whole line (or the end) is already read, and the next call cannot wait.
    bool HasLine() const noexcept;
    // The time spent waiting for the producer since the last call; zero where it cannot be known.
    std::chrono::steady_clock::duration TakeWaited() {
        const auto waited = fWaited;
        fWaited = {};
        return waited;
    }

private:
    int fError = 0;
    char* fBuffer = nullptr;
    std::size_t fCapacity = 0;
    std::size_t fStart = 0, fEnd = 0;  // what was read and not yet handed on
    bool fEnded = false;
    bool fInLine = false;  // a piece of a line is out, and its end not yet
    std::chrono::steady_clock::duration fWaited{};
};

}  // namespace vesk::cli
