// vesk.exe: the send request of the window for scripts (send), a load test (load), the digest
// a send would carry (digest), and a listener with a verdict (listen).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <new>

#include "console/Output.h"
#include "program/Commands.h"
#include "texts/Utf.h"

namespace {

// A stream that was started without a handle behind it writes to NUL, as a closed descriptor
// elsewhere does to /dev/null, rather than failing every line.
void HoldOpen(std::FILE* stream, const char* mode) {
    const int fd = _fileno(stream);
    if (fd < 0 || _get_osfhandle(fd) < 0) std::freopen("NUL", mode, stream);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HoldOpen(stdin, "rb");
    HoldOpen(stdout, "wb");
    HoldOpen(stderr, "wb");
    // the same bytes as elsewhere: no line break is turned into two
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    try {
        const vesk::TAnsiConverter codePage = vesk::TAnsiConverter::FromSystem();
        const vesk::TAnsiConverter utf8("UTF-8");
        // the arguments come as UTF-16, every character intact, and are handed on as UTF-8
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i)
            arguments.push_back(vesk::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
        const int code = vesk::cli::RunCommand(arguments, {utf8, codePage});
        return vesk::cli::CloseStandardStreams(code);
    } catch (const std::bad_alloc&) {
        vesk::cli::ReportOutOfMemory(vesk::cli::ProgramName);
        return vesk::cli::CloseStandardStreams(1);
    }
}
