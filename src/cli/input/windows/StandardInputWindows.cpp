#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "input/StandardInput.h"

namespace vesk::cli {

TLineReader::~TLineReader() { std::free(fBuffer); }

// what the C runtime holds is not known here
bool TLineReader::HasLine() const noexcept { return false; }

bool TLineReader::Next(std::string_view& piece, bool& lineEnds) {
    // a character at a time up to the line break, a longer line a buffer at a time; measured
    // by what was read, not by a terminator, so that a NUL byte is kept as elsewhere
    if (!fBuffer) {
        fBuffer = static_cast<char*>(std::malloc(PieceBytes));
        if (!fBuffer) throw std::bad_alloc();
        fCapacity = PieceBytes;
    }
    std::size_t length = 0;
    bool sawBreak = false;
    errno = 0;
    while (length < fCapacity) {
        const int c = std::getc(stdin);
        if (c == EOF) break;
        if (c == '\n') {
            sawBreak = true;
            break;
        }
        fBuffer[length++] = static_cast<char>(c);
    }
    if (length == 0 && !sawBreak) {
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
    if (!sawBreak && std::ferror(stdin)) {
        fError = errno != 0 ? errno : EIO;
        return false;
    }
    lineEnds = sawBreak || std::feof(stdin);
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
