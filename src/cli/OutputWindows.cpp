/*
 * Sends output to a Windows console as UTF-16 or to a file or pipe as bytes, deciding afresh on
 * each call by asking for the stream's console mode. Both entry points flush the stream, then hand
 * over to one of two writers, which throw EWriteFailed when the write fails.
 */
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "Output.h"
#include "Utf.h"

namespace vesk::cli::platform {
namespace {

// The console behind a stream, or none when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* to) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so its success is the test; the mode
    // itself is not used.
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

void ToConsole(HANDLE console, std::u16string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.data()),
                           DWORD(text.size()), &written, nullptr) ||
            written == 0)
            throw EWriteFailed{EIO};
        text.remove_prefix(written);
    }
}

void ToFile(std::FILE* to, std::string_view bytes) {
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size();
    if (std::fflush(to) != 0 || !written) {
        const int error = errno;
        std::clearerr(to);
        throw EWriteFailed{error};
    }
}

}  // namespace

void PutText(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage) {
    // WriteConsoleW goes past the C stream's buffer, so what the buffer still holds must leave
    // first to keep the order.
    std::fflush(to);
    if (const HANDLE console = ConsoleOf(to)) return ToConsole(console, text);
    ToFile(to, codePage.ToAnsi(text));
}

void PutBytes(std::FILE* to, std::string_view bytes) {
    std::fflush(to);
    if (const HANDLE console = ConsoleOf(to)) return ToConsole(console, Utf8ToUtf16(bytes));
    ToFile(to, bytes);
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

bool OutputSharesErrorsTerminal() { return IsTerminal(stdout) && IsTerminal(stderr); }

}  // namespace vesk::cli::platform
