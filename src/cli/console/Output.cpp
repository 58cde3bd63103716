#include "console/Output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "console/Stop.h"
#include "shapes/CommandNames.h"

namespace vesk::cli {

constexpr std::size_t Atomic = PipeAtomicWrite;
namespace {

std::atomic<bool> StatusDrawn{false};
bool WriteErrorReported = false;

// A status line stands on standard error's terminal; a line for that terminal goes after it.
void MakeRoomFor(std::FILE* to) {
    if (!StatusDrawn) return;
    if (to != stderr && !(to == stdout && platform::OutputSharesErrorsTerminal())) return;
    StatusDrawn = false;
    TMayWait writing(2);
    platform::PutBytes(stderr, "\r\033[K");
}

}  // namespace

void platform::PutThroughStdio(std::FILE* to, std::string_view bytes) {
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size();
    if (std::fflush(to) != 0 || !written) {
        const int error = errno;
        std::clearerr(to);
        throw EWriteFailed{error};
    }
}

void Say(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage) {
    MakeRoomFor(to);
    TMayWait writing(to == stdout ? 1 : 2);
    platform::PutText(to, text, codePage);
}

void SayUtf8(std::FILE* to, std::string_view utf8) {
    MakeRoomFor(to);
    TMayWait writing(to == stdout ? 1 : 2);
    platform::PutBytes(to, utf8);
}

void SayCounted(std::FILE* to, std::string_view bytes, std::atomic<long long>* unwritten) {
    MakeRoomFor(to);
    // a line a pipe cannot take whole goes in pieces it can, each let through on its own
    do {
        const std::string_view piece = bytes.size() > Atomic ? bytes.substr(0, Atomic) : bytes;
        const TCountedWrite writing(to == stdout ? 1 : 2);
        platform::PutBytes(to, piece);
        bytes.remove_prefix(piece.size());
        if (bytes.empty() && unwritten) --*unwritten;
    } while (!bytes.empty());
}

void SayCounted(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage,
                std::atomic<long long>* unwritten) {
    MakeRoomFor(to);
    const TCountedWrite writing(to == stdout ? 1 : 2);
    platform::PutText(to, text, codePage);
    if (unwritten) --*unwritten;
}

namespace {

// The next piece of lines that a pipe takes whole: as many whole lines as fit, or one line
// longer than that (or text with no line break at all) on its own.
std::size_t NextPiece(std::string_view lines) {
    if (lines.size() <= Atomic) return lines.size();
    const auto end = lines.rfind('\n', Atomic - 1);
    if (end != std::string_view::npos) return end + 1;
    const auto first = lines.find('\n');
    return first == std::string_view::npos ? lines.size() : first + 1;
}

}  // namespace

void SayCountedLines(std::FILE* to, std::string_view lines, std::atomic<long long>* unwritten) {
    while (!lines.empty()) {
        const std::string_view some = lines.substr(0, NextPiece(lines));
        if (some.size() > Atomic) {
            SayCounted(to, some, unwritten);  // a line longer than a pipe takes whole
        } else {
            MakeRoomFor(to);
            const TCountedWrite writing(to == stdout ? 1 : 2);
            platform::PutBytes(to, some);
            if (unwritten) *unwritten -= std::count(some.begin(), some.end(), '\n');
        }
        lines.remove_prefix(some.size());
    }
}

void SayLines(std::FILE* to, std::string_view lines, std::atomic<long long>* written) {
    while (!lines.empty()) {
        const std::string_view some = lines.substr(0, NextPiece(lines));
        SayUtf8(to, some);
        if (written) *written += std::count(some.begin(), some.end(), '\n');
        lines.remove_prefix(some.size());
    }
}

void ShowStatus(std::string_view text) {
    if (!platform::StatusMayShow()) return;
    TMayWait writing(2);
    platform::PutBytes(stderr, "\r\033[K" + std::string(text));
    StatusDrawn = true;
}

void ClearStatus() {
    if (!StatusDrawn) return;
    StatusDrawn = false;
    TMayWait writing(2);
    platform::PutBytes(stderr, "\r\033[K");
}

bool StatusShown() noexcept { return StatusDrawn; }

void ReportWriteError(const EWriteFailed& failure) noexcept {
    if (WriteErrorReported) return;
    WriteErrorReported = true;
    std::string line = std::string(ProgramName) + ": write error";
    if (failure.Error != 0) line += std::string(": ") + std::strerror(failure.Error);
    line += "\n";
    std::clearerr(stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ReportOutOfMemory(const char* command) noexcept {
    // standard error has no buffer to allocate
    std::fputs(command, stderr);
    std::fputs(": out of memory\n", stderr);
    std::fflush(stderr);
}

int CloseStandardStreams(int exitCode) noexcept {
    // the parser's help and version go through the C++ stream, which writes through stdio
    errno = 0;
    std::cout.flush();
    int error = std::cout ? 0 : errno;
    bool lost = !std::cout || std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0) {
        lost = true;
        if (error == 0) error = errno;
    }
    if (lost) {
        ReportWriteError({error});
        exitCode = 1;
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) exitCode = 1;
    return exitCode;
}

}  // namespace vesk::cli
