#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "input/StandardInput.h"

namespace vesk::cli {

TLineReader::~TLineReader() { std::free(fBuffer); }

bool TLineReader::Next(std::string_view& piece, bool& lineEnds) {
    // read(2) takes what a pipe has as soon as it has it; one buffer of a fixed size serves
    // every line, and a longer one leaves in pieces
    if (!fBuffer) {
        fBuffer = static_cast<char*>(std::malloc(PieceBytes));
        if (!fBuffer) throw std::bad_alloc();
        fCapacity = PieceBytes;
    }
    for (;;) {
        const char* begin = fBuffer + fStart;
        const void* eol = fEnd > fStart ? std::memchr(begin, '\n', fEnd - fStart) : nullptr;
        if (eol || (fEnded && (fEnd > fStart || fInLine))) {
            std::size_t length =
                eol ? std::size_t(static_cast<const char*>(eol) - begin) : fEnd - fStart;
            fStart += eol ? length + 1 : length;
            if (length > 0 && begin[length - 1] == '\r') --length;
            piece = std::string_view(begin, length);
            lineEnds = true;
            fInLine = false;
            return true;
        }
        if (fEnded) return false;
        if (fStart > 0) {  // what is left of a line goes to the front
            std::memmove(fBuffer, fBuffer + fStart, fEnd - fStart);
            fEnd -= fStart;
            fStart = 0;
        }
        if (fEnd == fCapacity) {
            // a full buffer and no line break: a piece, but for a last "\r", which may be the
            // line break's first half
            const std::size_t length = fBuffer[fEnd - 1] == '\r' ? fEnd - 1 : fEnd;
            fStart = length;
            piece = std::string_view(fBuffer, length);
            lineEnds = false;
            fInLine = true;
            return true;
        }
        // a read that has to wait is the producer's time, which a pace forgives
        pollfd ready{0, POLLIN, 0};
        const bool waits = ::poll(&ready, 1, 0) == 0;
        const auto start =
            waits ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        const ssize_t n = ::read(0, fBuffer + fEnd, fCapacity - fEnd);
        if (waits) fWaited += std::chrono::steady_clock::now() - start;
        if (n < 0 && errno == EINTR) continue;
        // a producer that set its end of the pipe not to block is waited for as any other;
        // the flag is its file description's, so it stays as it was
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{0, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) {
            fError = errno;
            return false;
        }
        if (n == 0) fEnded = true;
        fEnd += std::size_t(n);
    }
}

bool TLineReader::HasLine() const noexcept {
    return fEnded || (fEnd > fStart && std::memchr(fBuffer + fStart, '\n', fEnd - fStart));
}

bool TLineReader::MoreReady() const {
    if (fEnded || (fEnd > fStart && std::memchr(fBuffer + fStart, '\n', fEnd - fStart)))
        return true;
    pollfd p{0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace vesk::cli
