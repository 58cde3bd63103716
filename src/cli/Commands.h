// vesk's commands: send, load, digest and listen, with their options.
#pragma once

#include <string>
#include <vector>

#include "TextSets.h"

namespace vesk::cli {

// arguments: the words after the program's name, in texts.Arguments' character set.
// Gives the exit code.
int RunCommand(const std::vector<std::string>& arguments, const TTextSets& texts);

}  // namespace vesk::cli
