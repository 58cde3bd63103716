// A regular file's bytes in memory as the system maps them, read-only, so that a list of any
// length costs the program's own memory nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vesk::cli {

class TMappedFile {
public:
    virtual ~TMappedFile() = default;
    virtual std::string_view Bytes() const noexcept = 0;
};

// Null, with the system's words in why, when the file cannot be opened, is no regular file, or
// cannot be mapped.
std::unique_ptr<TMappedFile> MapFile(const std::string& path, std::string& why);

}  // namespace vesk::cli
