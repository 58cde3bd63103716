// How vesk's texts are read: the arguments in their character set (the locale's, or on Windows
// the UTF-8 made of wmain's UTF-16), standard input and every digest in the code page of
// start-up, in which the messages are also written.
#pragma once

#include "texts/AnsiText.h"

namespace vesk::cli {

struct TTextSets {
    const TAnsiConverter& Arguments;
    const TAnsiConverter& CodePage;
};

}  // namespace vesk::cli
