// Where vesk's words go: text for a person in the start-up code page; JSON, and lines made of
// ASCII alone, as UTF-8 bytes; on a Windows console either as UTF-16, so that any character
// shows. Each call flushes, so that a script reading along sees every line as it is made, and
// each is checked: a line that did not get out ends the run.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "shapes/FixedText.h"
#include "texts/AnsiText.h"

namespace vesk::cli {

// A write to standard output or standard error failed. Error: the errno, 0 when unknown.
struct EWriteFailed {
    int Error;
};

// What a pipe takes whole in one write: PIPE_BUF on Linux (the least POSIX allows is 512).
inline constexpr std::size_t PipeAtomicWrite = 4096;

void Say(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage);
void SayUtf8(std::FILE* to, std::string_view utf8);
// The report of a datagram already counted (a --json object, a --verbose line, a failure's
// line), which a stop asked for meanwhile waits for while the stream takes it (TCountedWrite).
// unwritten: a count of reports still owed, taken down by one once all of this one is out.
void SayCounted(std::FILE* to, std::string_view bytes, std::atomic<long long>* unwritten = nullptr);
void SayCounted(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage,
                std::atomic<long long>* unwritten = nullptr);
// Many reports at once, each a line, in pieces a pipe takes whole, each a SayCounted's write.
void SayCountedLines(std::FILE* to, std::string_view lines, std::atomic<long long>* unwritten);
// Many whole lines at once, in pieces a pipe takes whole or not at all, so that a write an
// interrupt cuts short leaves no half line behind. written: a count of the lines out, taken up
// by each piece once it is.
void SayLines(std::FILE* to, std::string_view lines, std::atomic<long long>* written = nullptr);

// Lines gathered to go out many a system call, each whole (SayLines); where they report what
// was already counted, each is taken off the count of those still owed once it is out
// (SayCountedLines).
class TLineGather {
public:
    // most: how much it holds before it should go out
    // written: where they report what was counted without a count of those owed, a count of
    // the lines out (SayLines)
    explicit TLineGather(std::FILE* to, std::size_t most = 0,
                         std::atomic<long long>* unwritten = nullptr,
                         std::atomic<long long>* written = nullptr)
        : fTo(to), fMost(most), fUnwritten(unwritten), fWritten(written) {
        fText.reserve(2 * most);
    }
    // Where lines are added.
    std::string& Text() { return fText; }
    bool Empty() const { return fText.empty(); }
    bool Full() const { return fText.size() >= fMost; }
    // All it holds written, and it empty again.
    void Write() {
        if (fText.empty()) return;
        fUnwritten ? SayCountedLines(fTo, fText, fUnwritten) : SayLines(fTo, fText, fWritten);
        fText.clear();
    }

private:
    std::FILE* fTo;
    std::size_t fMost;
    std::atomic<long long>* fUnwritten;
    std::atomic<long long>* fWritten;
    std::string fText;
};

// "vesk: write error: TEXT" on standard error, as far as it still takes a line; once a run.
void ReportWriteError(const EWriteFailed& failure) noexcept;
// "COMMAND: out of memory", written without asking for any.
void ReportOutOfMemory(const char* command) noexcept;

// Flushes and closes standard output and flushes standard error at the end of a run; exitCode
// becomes 1 when anything written was lost, with the line above.
int CloseStandardStreams(int exitCode) noexcept;

// The one status line of a long run, drawn over itself on standard error when that is a
// terminal, and cleared before any other line goes to the same terminal.
void ShowStatus(std::string_view text);
// Clears the status line, before the lines that end a run.
void ClearStatus();
// Whether a status line stands unfinished on the terminal; safe in a signal handler.
bool StatusShown() noexcept;

namespace platform {
// The platform's part: the bytes or the text out on the stream, or EWriteFailed.
void PutText(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage);
void PutBytes(std::FILE* to, std::string_view bytes);
// What both systems share: bytes through stdio, written and flushed, or EWriteFailed.
void PutThroughStdio(std::FILE* to, std::string_view bytes);
bool IsTerminal(std::FILE* stream);
// Whether the status line may be drawn now: standard error is a terminal, and this process is
// in its foreground, so that a run left in the background (vesk listen ... &) does not draw
// over the one in front of it.
bool StatusMayShow();
// Whether standard output goes to the very terminal standard error goes to.
bool OutputSharesErrorsTerminal();
}  // namespace platform

}  // namespace vesk::cli
