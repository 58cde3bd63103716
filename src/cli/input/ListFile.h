// The listener's address list as a file read once from its start: a regular file, opened
// without waiting for a writer that may never come (a FIFO is refused, never waited on).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vesk::cli {

class TListFile {
public:
    virtual ~TListFile() = default;
    // Up to size bytes of what follows; 0 at the end, -1 with the system's words in why.
    virtual long long Read(char* into, std::size_t size, std::string& why) = 0;
};

// Null, with the system's words in why, when the file cannot be opened or is no regular file.
std::unique_ptr<TListFile> OpenListFile(const std::string& path, std::string& why);

}  // namespace vesk::cli
