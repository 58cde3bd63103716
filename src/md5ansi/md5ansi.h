// MD5 message digest (RFC 1321) over 8-bit text, and its lowercase hexadecimal form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

using TDigest = std::array<std::uint8_t, 16>;

struct TDigestContext {
    std::uint32_t State[4];
    std::uint32_t Count[2];  // bits absorbed, modulo 2^64: low word, then high word
    std::uint8_t Buffer[64];
};

void DigestInit(TDigestContext& context);
void DigestUpdate(TDigestContext& context, const void* input, std::uint32_t count);
// Writes the digest, then leaves the whole context zero.
void DigestFinal(TDigestContext& context, TDigest& digest);
void DigestTransform(std::uint32_t state[4], const std::uint8_t block[64]);

// The text's bytes as they stand; its length, not a terminator, ends it.
TDigest DigestOfAnsiText(std::string_view text);
// The lowercase hexadecimal alphabet, by the value of a 4-bit nibble.
inline constexpr char HexAlphabet[] = "0123456789abcdef";
// A byte's two hexadecimal characters, high four bits first, written at out; gives the end.
template <typename TOut>
TOut ByteToHex(std::uint8_t byte, TOut out) {
    *out++ = HexAlphabet[byte >> 4];
    *out++ = HexAlphabet[byte & 0x0f];
    return out;
}

// The 32 lowercase hexadecimal characters, kept where no string is wanted.
using TDigestHexChars = std::array<char, 32>;
TDigestHexChars DigestToHexChars(const TDigest& digest);
std::string DigestToHexText(TDigest digest);

}  // namespace vesk
