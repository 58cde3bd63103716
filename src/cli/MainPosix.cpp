// vesk: the send request of the window, for scripts and load tests.
#include <clocale>

#include "Commands.h"
#include "Utf.h"

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    const vesk::TAnsiConverter codePage = vesk::TAnsiConverter::FromSystem();
    // the arguments come in the locale's character set
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(vesk::Utf16ToUtf8(codePage.FromAnsi(argv[i])));
    return vesk::cli::RunCommand(arguments, codePage);
}
