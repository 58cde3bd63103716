#include <io.h>
#include <windows.h>

#include "Output.h"
#include "Utf.h"

namespace vesk::cli {
namespace {

// The console behind a stream, or none when it goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* to) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

void ToConsole(HANDLE console, std::u16string_view text) {
    DWORD written = 0;
    WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.data()), DWORD(text.size()),
                  &written, nullptr);
}

}  // namespace

void Say(std::FILE* to, std::u16string_view text, const TAnsiConverter& codePage) {
    std::fflush(to);
    if (const HANDLE console = ConsoleOf(to)) return ToConsole(console, text);
    const std::string bytes = codePage.ToAnsi(text);
    std::fwrite(bytes.data(), 1, bytes.size(), to);
    std::fflush(to);
}

void SayJson(std::FILE* to, const std::string& utf8) {
    std::fflush(to);
    if (const HANDLE console = ConsoleOf(to)) return ToConsole(console, Utf8ToUtf16(utf8));
    std::fwrite(utf8.data(), 1, utf8.size(), to);
    std::fflush(to);
}

}  // namespace vesk::cli
