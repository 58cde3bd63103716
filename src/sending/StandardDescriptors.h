// Descriptors 0, 1 and 2 held open, so that no socket can take one of them: a program started
// with one closed would otherwise write its words into the first socket it opens.
#pragma once

namespace vesk {

// Opens /dev/null on each of the three that is closed; call before anything else opens a file.
// Gives false when one could not be opened, which leaves the program unable to promise anything.
bool EnsureStandardDescriptors() noexcept;

}  // namespace vesk
