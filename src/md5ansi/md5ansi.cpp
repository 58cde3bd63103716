#include "md5ansi/md5ansi.h"

#include <cstring>

namespace vesk {
namespace {

// A single 1 bit and then zeros; DigestFinal takes 1 to 64 bytes of it, so this length covers the
// longest padding.
const std::uint8_t Padding[64] = {0x80};

// n must lie in 1 to 31, as a shift by 32 is undefined; the steps below use 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so the result depends neither on the host's byte order nor on p being
// aligned; DigestTransform may read straight from the caller's text.
inline std::uint32_t LoadLE(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void StoreLE(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// G and I are written in the forms that need one operation fewer; they equal the RFC's.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, x, s, t)              \
    (a) += f((b), (c), (d)) + (x) + std::uint32_t(t); \
    (a) = Rotl((a), (s)) + (b)
// G's two halves have no bit in common, so they can be added one by one; the half without
// b starts before b is ready (bench/digest_bench measures long texts).
#define MD5_STEP_G(a, b, c, d, x, s, t)           \
    (a) += (x) + std::uint32_t(t) + ((c) & ~(d)); \
    (a) += (b) & (d);                             \
    (a) = Rotl((a), (s)) + (b)

}  // namespace

void DigestInit(TDigestContext& context) {
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
    context.Count[0] = 0;
    context.Count[1] = 0;
    std::memset(context.Buffer, 0, sizeof context.Buffer);
}

// Works on a copy of the state and adds it to the old state at the end. Each of the four rounds
// has 16 steps and uses every word of the block once. Instead of moving the four values along, the
// calls rotate which variable is updated: a, d, c, b.
void DigestTransform(std::uint32_t state[4], const std::uint8_t block[64]) {
    std::uint32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = LoadLE(block + 4 * k);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821);

    // The word index rises by 5 modulo 16 in this round (1, 6, 11, 0), by 3 in the next and by 7
    // in the last.
    MD5_STEP_G(a, b, c, d, x[1], 5, 0xf61e2562);
    MD5_STEP_G(d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP_G(c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP_G(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP_G(a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP_G(d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP_G(c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP_G(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP_G(a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP_G(d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP_G(c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP_G(b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP_G(a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP_G(d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP_G(c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP_G(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);

    MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// With 60 bytes held and 70 coming, 4 fill the buffer, 64 are hashed in place from the input and
// the last 2 are kept.
void DigestUpdate(TDigestContext& context, const void* input, std::uint32_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(input);
    // Count holds bits, so the shift by 3 gives bytes and the mask leaves the fill of Buffer, 0 to
    // 63.
    std::uint32_t index = (context.Count[0] >> 3) & 0x3f;
    // The top three bits of count drop out here and come back through count >> 29 in the high
    // word: 2 GiB is 2^34 bits, which adds 0 to the low word and 4 to the high one.
    const std::uint32_t bits = count << 3;
    context.Count[0] += bits;
    // A sum smaller than what was added has wrapped, so one is carried.
    if (context.Count[0] < bits) ++context.Count[1];
    context.Count[1] += count >> 29;

    const std::uint32_t part = 64 - index;
    std::uint32_t offset = 0;
    if (count >= part) {
        std::memcpy(context.Buffer + index, bytes, part);
        DigestTransform(context.State, context.Buffer);
        for (offset = part; offset + 63 < count; offset += 64)
            DigestTransform(context.State, bytes + offset);
        index = 0;
    }
    // Skipped when nothing is left, so memcpy is not handed the null pointer an empty text may
    // have.
    if (count > offset) std::memcpy(context.Buffer + index, bytes + offset, count - offset);
}

void DigestFinal(TDigestContext& context, TDigest& digest) {
    std::uint8_t bitCount[8];
    // Saved before the padding, because DigestUpdate counts that as well.
    StoreLE(bitCount, context.Count[0]);
    StoreLE(bitCount + 4, context.Count[1]);
    const std::uint32_t index = (context.Count[0] >> 3) & 0x3f;
    // Fills up to byte 56 of a block and leaves 8 for the length: 0 held bytes need 56, 55 need 1,
    // and 56 need 64, which spills into another block.
    const std::uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    DigestUpdate(context, Padding, padLength);
    DigestUpdate(context, bitCount, 8);
    for (int k = 0; k < 4; ++k) StoreLE(digest.data() + 4 * k, context.State[k]);
    std::memset(&context, 0, sizeof context);
    // keeps the wipe from being dropped as a dead store when the context dies right after
    __asm__ __volatile__("" : : "r"(&context) : "memory");
}

TDigest DigestOfAnsiText(std::string_view text) {
    TDigestContext context;
    DigestInit(context);
    // A long text goes in slices of 2 GiB, well within the 32-bit count one update takes.
    const char* p = text.data();
    std::size_t left = text.size();
    // Runs once for an empty text too, with a slice of 0 that changes nothing.
    do {
        const auto slice = static_cast<std::uint32_t>(left > 0x80000000u ? 0x80000000u : left);
        DigestUpdate(context, p, slice);
        p += slice;
        left -= slice;
    } while (left > 0);
    TDigest digest;
    DigestFinal(context, digest);
    return digest;
}

TDigestHexChars DigestToHexChars(const TDigest& digest) {
    TDigestHexChars chars;
    char* out = chars.data();
    // ByteToHex returns the place after its two characters, so 16 bytes fill the 32 exactly.
    for (const std::uint8_t byte : digest) out = ByteToHex(byte, out);
    return chars;
}

std::string DigestToHexText(TDigest digest) {
    const TDigestHexChars chars = DigestToHexChars(digest);
    return std::string(chars.begin(), chars.end());
}

}  // namespace vesk
