// vesk's commands: send, digest and listen, with their options.
#pragma once

#include <string>
#include <vector>

#include "AnsiText.h"

namespace vesk::cli {

// arguments: the words after the program's name, in UTF-8; codePage: the start-up code page.
// Gives the exit code.
int RunCommand(const std::vector<std::string>& arguments, const TAnsiConverter& codePage);

}  // namespace vesk::cli
