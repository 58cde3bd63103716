// vesk.exe: the send request of the window, for scripts and load tests.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "Commands.h"
#include "Utf.h"

int wmain(int argc, wchar_t** argv) {
    // the same bytes as elsewhere: no line break is turned into two
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    const vesk::TAnsiConverter codePage = vesk::TAnsiConverter::FromSystem();
    // the arguments come as UTF-16, every character intact
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(vesk::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    return vesk::cli::RunCommand(arguments, codePage);
}
