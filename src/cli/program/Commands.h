// vesk's commands: send, load, digest, listen and report, with their options.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "input/TextSets.h"
#include "program/Options.h"

namespace vesk::cli {

// arguments: the words after the program's name, in texts.Arguments' character set. The
// command line as the program reads it, or the exit code of one that ends there: refused
// (with its line on standard error), or help or the version printed.
std::variant<TCommandLine, int> ReadCommandLine(const std::vector<std::string>& arguments,
                                                const TTextSets& texts);

// Reads the command line and runs it; gives the exit code.
int RunCommand(const std::vector<std::string>& arguments, const TTextSets& texts);

}  // namespace vesk::cli
