// vesk: the send request of the window for scripts (send), a load test (load), the digest a
// send would carry (digest), and a listener with a verdict (listen).
#include <clocale>
#include <new>

#include "console/Output.h"
#include "program/Commands.h"
#include "sending/StandardDescriptors.h"

int main(int argc, char** argv) {
    // before anything opens a file: a socket must never land where the report goes
    if (!vesk::EnsureStandardDescriptors()) return 1;
    std::setlocale(LC_CTYPE, "");
    try {
        const vesk::TAnsiConverter codePage = vesk::TAnsiConverter::FromSystem();
        // the arguments come in the locale's character set, as they are read
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const int code = vesk::cli::RunCommand(arguments, {codePage, codePage});
        return vesk::cli::CloseStandardStreams(code);
    } catch (const std::bad_alloc&) {
        vesk::cli::ReportOutOfMemory(vesk::cli::ProgramName);
        return vesk::cli::CloseStandardStreams(1);
    }
}
