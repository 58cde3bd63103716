/*
 * Appends text and numbers to a fixed buffer without allocating, so that a signal handler can use
 * it; what does not fit is dropped.
 */
#include "Stop.h"

namespace vesk::cli {

TFixedText& TFixedText::operator<<(const char* text) noexcept {
    while (*text && fSize < sizeof fText) fText[fSize++] = *text++;
    return *this;
}

TFixedText& TFixedText::operator<<(long long number) noexcept {
    char digits[24];
    int n = 0;
    // Negated as unsigned, since the smallest long long has no positive counterpart.
    unsigned long long magnitude =
        number < 0 ? 0ULL - static_cast<unsigned long long>(number) : number;
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (number < 0) digits[n++] = '-';
    while (n > 0 && fSize < sizeof fText) fText[fSize++] = digits[--n];
    return *this;
}

}  // namespace vesk::cli
