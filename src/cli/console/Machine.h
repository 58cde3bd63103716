// The facts of the machine a run is on, for its first JSON object and its page.
#pragma once

#include <string>
#include <vector>

#include "shapes/Figures.h"

namespace vesk::cli {

// The host's name and the kernel's name and release.
std::vector<TFigure> MachineFigures();

// The locale the program runs in, as the system names it ("C.UTF-8", "ja-JP").
std::string LocaleName();

// What every command's run says of itself first: the command as given (UTF-8), when it began
// (UTC), the machine's figures, the locale, and the character set it reads and writes
// addresses in.
std::vector<TFigure> RunFigures(const std::string& command, const std::string& startUtc,
                                const std::string& charset);

}  // namespace vesk::cli
