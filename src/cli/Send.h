// vesk send and vesk digest: one address at a time, from the arguments in order, "-" standing
// for the lines of standard input, each sent as soon as it is read.
#pragma once

#include <string>
#include <vector>

#include "AnsiText.h"
#include "ExitCodes.h"

namespace vesk::cli {

// How vesk's texts are read: the arguments in their character set (the locale's, or on
// Windows the UTF-8 made of wmain's UTF-16), standard input and every digest in the code page
// of start-up, in which the messages are also written.
struct TTextSets {
    const TAnsiConverter& Arguments;
    const TAnsiConverter& CodePage;
};

struct TSendOptions {
    std::u16string Host, Port;  // as given
    bool Verbose = false;
    bool Json = false;
    long long Repeat = 1;  // requests per address
    double Rate = 0;       // datagrams a second at most; 0 for no cap
};

// addresses: as given, in the arguments' character set.
int Send(const TSendOptions& options, const std::vector<std::string>& addresses,
         const TTextSets& texts);
int Digest(const std::vector<std::string>& addresses, const TTextSets& texts);
// vesk load: the same addresses and reports, all on one socket connected once (not what the
// window does; see Load.cpp).
int Load(const TSendOptions& options, const std::vector<std::string>& addresses,
         const TTextSets& texts);

}  // namespace vesk::cli
