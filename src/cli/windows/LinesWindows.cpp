#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Lines.h"

namespace vesk::cli {

TLineReader::~TLineReader() { std::free(fBuffer); }

bool TLineReader::Next(std::string_view& line) {
    // fgets hands on what a pipe has up to the line break; a longer line comes in pieces
    std::size_t length = 0;
    for (;;) {
        if (fCapacity - length < 2) {
            const std::size_t grown = fCapacity ? fCapacity * 2 : 4096;
            char* bigger = static_cast<char*>(std::realloc(fBuffer, grown));
            if (!bigger) {
                fError = ENOMEM;
                return false;
            }
            fBuffer = bigger;
            fCapacity = grown;
        }
        errno = 0;
        if (!std::fgets(fBuffer + length, int(fCapacity - length), stdin)) {
            if (std::ferror(stdin)) fError = errno != 0 ? errno : EIO;
            if (length == 0 || fError != 0) return false;
            break;
        }
        length += std::strlen(fBuffer + length);
        if (length > 0 && fBuffer[length - 1] == '\n') break;
    }
    if (length > 0 && fBuffer[length - 1] == '\n') --length;
    if (length > 0 && fBuffer[length - 1] == '\r') --length;
    line = std::string_view(fBuffer, length);
    return true;
}

// a console or a pipe says nothing of what is ready through stdio: each line goes alone
bool TLineReader::MoreReady() const { return false; }

}  // namespace vesk::cli
