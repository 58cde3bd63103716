#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Lines.h"

namespace vesk::cli {

TLineReader::~TLineReader() { std::free(fBuffer); }

bool TLineReader::Next(std::string_view& line) {
    // getline takes what a pipe has as soon as it has it, and reuses one buffer
    errno = 0;
    const ssize_t n = ::getline(&fBuffer, &fCapacity, stdin);
    if (n < 0) {
        if (std::ferror(stdin)) fError = errno != 0 ? errno : EIO;
        return false;
    }
    std::size_t length = std::size_t(n);
    if (length > 0 && fBuffer[length - 1] == '\n') --length;
    if (length > 0 && fBuffer[length - 1] == '\r') --length;
    line = std::string_view(fBuffer, length);
    return true;
}

}  // namespace vesk::cli
