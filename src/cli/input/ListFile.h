// The listener's address list as a file read once from its start: a regular file, opened
// without waiting for a writer that may never come (a FIFO is refused, never waited on).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vesk::cli {

// One open file, read as often as needed from its start: the list a run judges is the file as
// it was opened, whatever is done to its name meanwhile, and one that changes under the reading
// is found out.
class TListFile {
public:
    virtual ~TListFile() = default;
    // Up to size bytes of what follows; 0 at the end, -1 with the system's words in why.
    virtual long long Read(char* into, std::size_t size, std::string& why) = 0;
    // Back to its start, for another reading; false with the system's words in why.
    virtual bool Rewind(std::string& why) = 0;
    // Whether its size and its time of change are still what they were at the open; false with
    // why saying what moved, or the system's words.
    virtual bool Unchanged(std::string& why) = 0;
};

// What a list that changed under the reading is refused with.
inline constexpr const char* ChangedWhileRead =
    "changed while it was read (its size or time moved)";

// Null, with the system's words in why, when the file cannot be opened or is no regular file.
std::unique_ptr<TListFile> OpenListFile(const std::string& path, std::string& why);

}  // namespace vesk::cli
