#include <io.h>
#include <windows.h>

#include <cerrno>

#include "console/Output.h"
#include "texts/Utf.h"

namespace vesk::cli::platform {
namespace {

// The console behind a stream, or none when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* to) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

void ToConsole(HANDLE console, std::u16string_view text) {
    // A call may take only part of the text, so the rest is offered again; one that takes nothing
    // is a failure, or this would loop forever.
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.data()),
                           DWORD(text.size()), &written, nullptr) ||
            written == 0)
            throw EWriteFailed{EIO};
        text.remove_prefix(written);
    }
}

}  // namespace

void PutText(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage) {
    // The console write bypasses stdio's buffer, so anything still in it must go out first to keep
    // the order.
    std::fflush(to);
    if (const HANDLE console = ConsoleOf(to)) return ToConsole(console, text);
    PutThroughStdio(to, codePage.ToAnsi(text));
}

void PutBytes(std::FILE* to, std::string_view bytes) {
    std::fflush(to);
    if (const HANDLE console = ConsoleOf(to)) return ToConsole(console, Utf8ToUtf16(bytes));
    PutThroughStdio(to, bytes);
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

// a console has no background jobs
bool StatusMayShow() { return IsTerminal(stderr); }

bool OutputSharesErrorsTerminal() { return IsTerminal(stdout) && IsTerminal(stderr); }

}  // namespace vesk::cli::platform
