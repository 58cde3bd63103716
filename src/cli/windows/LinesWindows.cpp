#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Lines.h"

namespace vesk::cli {

TLineReader::~TLineReader() { std::free(fBuffer); }

// what the C runtime holds is not known here
bool TLineReader::HasLine() const noexcept { return false; }

bool TLineReader::Next(std::string_view& piece, bool& lineEnds) {
    // fgets hands on what a pipe has up to the line break, a longer line a buffer at a time
    if (!fBuffer) {
        fBuffer = static_cast<char*>(std::malloc(PieceBytes));
        if (!fBuffer) throw std::bad_alloc();
        fCapacity = PieceBytes;
    }
    errno = 0;
    if (!std::fgets(fBuffer, int(fCapacity), stdin)) {
        if (std::ferror(stdin)) {
            fError = errno != 0 ? errno : EIO;
            return false;
        }
        if (!fInLine) return false;
        fInLine = false;  // the line's last piece was a full buffer
        piece = {};
        lineEnds = true;
        return true;
    }
    std::size_t length = std::strlen(fBuffer);
    lineEnds = (length > 0 && fBuffer[length - 1] == '\n') || std::feof(stdin);
    if (length > 0 && fBuffer[length - 1] == '\n') --length;
    if (lineEnds) {
        if (length > 0 && fBuffer[length - 1] == '\r') --length;
    } else if (length > 1 && fBuffer[length - 1] == '\r') {
        // maybe the line break's first half: it is read again with what follows
        std::ungetc('\r', stdin);
        --length;
    }
    fInLine = !lineEnds;
    piece = std::string_view(fBuffer, length);
    return true;
}

// a console or a pipe says nothing of what is ready through stdio: each line goes alone
bool TLineReader::MoreReady() const { return false; }

}  // namespace vesk::cli
