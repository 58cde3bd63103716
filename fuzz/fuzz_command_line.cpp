// The whole argument vector of each command, read as the program reads it (nothing is sent):
// every address argument comes out as one address, exactly as given, wherever it stands and
// whatever it holds; an option's value comes out as given; and no vector at all ends it
// otherwise than with a command line or an exit code.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "program/Commands.h"
#include "texts/AnsiText.h"
#include "texts/Utf.h"

namespace {

// a word as an address where it stands among options: one that begins with - and is not "-"
// alone would be an option there
std::string AmongOptions(std::string word) {
    if (word.size() > 1 && word[0] == '-') word.insert(0, "x");
    return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vesk::TAnsiConverter utf8("UTF-8");
    static const vesk::cli::TTextSets texts{utf8, utf8};
    vesk::fuzz::TBytes in(data, size);
    const std::uint8_t how = in.Byte();
    static const char* const commands[] = {"send", "load", "digest"};
    const std::string command = commands[how % 3];
    std::vector<std::string> argv{command}, addresses;
    std::optional<std::string> host;
    if (how & 4) {
        // words of any bytes, as a shell hands them on, read only for what they do
        while (!in.Empty()) argv.push_back(in.Text());
        (void)vesk::cli::ReadCommandLine(argv, texts);
        return 0;
    }
    const bool sending = command != "digest";
    bool flagsDone = false;
    while (!in.Empty()) {
        const std::uint8_t kind = in.Byte();
        const std::string word = in.Text();
        switch (kind % 8) {
            case 0:
            case 1:
                addresses.push_back(AmongOptions(word));
                argv.push_back(addresses.back());
                break;
            case 2:
                if (sending && !host) {
                    host = word;
                    if (kind & 8) {
                        argv.push_back("--host=" + word);
                    } else {
                        argv.push_back("--host");
                        argv.push_back(word);
                    }
                }
                break;
            case 3:
                if (sending && !flagsDone) {
                    argv.push_back(kind & 8 ? "--json" : "-v");
                    flagsDone = true;
                }
                break;
            default:
                // the rest after "--", whatever they look like
                argv.push_back("--");
                addresses.push_back(word);
                argv.push_back(word);
                while (!in.Empty()) {
                    addresses.push_back(in.Text());
                    argv.push_back(addresses.back());
                }
                break;
        }
    }
    if (addresses.empty()) return 0;  // "ADDRESS is required"
    const auto read = vesk::cli::ReadCommandLine(argv, texts);
    const auto* line = std::get_if<vesk::cli::TCommandLine>(&read);
    if (!line) {
        // only a host that is no UTF-8 refuses such a line
        std::u16string units;
        if (!host || utf8.FromAnsi(*host, units)) std::abort();
        return 0;
    }
    if (line->Addresses != addresses) std::abort();
    if (host && line->Sending.Host != vesk::Utf8ToUtf16(*host)) std::abort();
    return 0;
}
