#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "md5ansi/md5ansi.h"
#include "TestNames.h"

namespace vesk {
namespace {

// Takes a string_view, so a std::string keeps its embedded zeros, while a C string ends at its
// first one.
std::string Hex(std::string_view text) { return DigestToHexText(DigestOfAnsiText(text)); }

struct TVector {
    const char* Message;
    const char* Digest;
};
// Shows the message instead of the struct's raw bytes, which would be two pointers.
void PrintTo(const TVector& v, std::ostream* os) { *os << '"' << v.Message << '"'; }

class RfcSuite : public ::testing::TestWithParam<TVector> {};

TEST_P(RfcSuite, GivesThePrintedDigest) { EXPECT_EQ(Hex(GetParam().Message), GetParam().Digest); }

INSTANTIATE_TEST_SUITE_P(
    Rfc1321A5, RfcSuite,
    ::testing::Values(
        TVector{"", "d41d8cd98f00b204e9800998ecf8427e"},
        TVector{"a", "0cc175b9c0f1b6a831c399e269772661"},
        TVector{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        TVector{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        TVector{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        TVector{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        TVector{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                "7890",
                "57edf4a22be3c955ac49da2e2107b67a"}),
    vesk::support::TValueName());

// Feeds the text in three pieces and expects the digest of one call, so the buffering must not
// depend on where the caller cuts.
TEST(Digest, SplitAtEveryPointEqualsOneUpdate) {
    std::string text(300, '\0');
    // A step of 7 repeats only after 256 bytes, so a misplaced or repeated block changes the
    // digest.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7 + 3);
    const TDigest whole = DigestOfAnsiText(text);
    for (std::size_t a = 0; a <= text.size(); a += 1) {
        // The middle piece is empty, 1, 63, 64 or 65 bytes long, or takes all the rest. With a =
        // 10 and b = 73 the pieces are 10, 63 and 227 bytes.
        for (std::size_t b : {a, a + 1, a + 63, a + 64, a + 65, text.size()}) {
            // Near the end of the text the longer middle pieces don't fit and are left out.
            if (b > text.size() || b < a) continue;
            TDigestContext context;
            DigestInit(context);
            DigestUpdate(context, text.data(), std::uint32_t(a));
            DigestUpdate(context, text.data() + a, std::uint32_t(b - a));
            DigestUpdate(context, text.data() + b, std::uint32_t(text.size() - b));
            TDigest split;
            DigestFinal(context, split);
            ASSERT_EQ(split, whole) << "split at " << a << " and " << b;
        }
    }
}

// No value is translated or dropped on the way, including zero and those above 127.
TEST(Digest, EveryByteValueIsDigestedUnchanged) {
    std::string all;
    for (int v = 0; v < 256; ++v) all += char(v);
    EXPECT_EQ(Hex(all), "e2c865db4162bed963bfaa9ef6ac18f0");
}

TEST(Digest, ZeroByteInsideTheTextCounts) {
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(Hex(withZero), "5d622b3d4d8cc07754fd386e7f29326e");
    // Stopping at the zero would give the digest of "ab", and skipping it that of "abcd".
    EXPECT_NE(Hex(withZero), Hex("ab"));
    EXPECT_NE(Hex(withZero), Hex("abcd"));
}

TEST(Digest, UpdateWithNothingLeavesTheContextAsItWas) {
    TDigestContext context;
    DigestInit(context);
    DigestUpdate(context, "abc", 3);
    TDigestContext before;
    // Copied as raw bytes, so the memcmp below compares like with like, padding included.
    std::memcpy(&before, &context, sizeof context);
    DigestUpdate(context, "ignored", 0);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
}

TEST(Digest, InitGivesTheRfcStartingState) {
    TDigestContext context;
    // Filling with 0xAB first shows that Init sets each field itself and doesn't rely on a zeroed
    // context.
    std::memset(&context, 0xAB, sizeof context);
    DigestInit(context);
    EXPECT_EQ(context.State[0], 0x67452301u);
    EXPECT_EQ(context.State[1], 0xefcdab89u);
    EXPECT_EQ(context.State[2], 0x98badcfeu);
    EXPECT_EQ(context.State[3], 0x10325476u);
    EXPECT_EQ(context.Count[0], 0u);
    EXPECT_EQ(context.Count[1], 0u);
    for (std::uint8_t b : context.Buffer) ASSERT_EQ(b, 0);
}

TEST(Digest, BitCountCarriesIntoTheHighWord) {
    TDigestContext context;
    DigestInit(context);
    // Count holds bits, low word first. Two bytes add 16: 0xFFFFFFF8 + 16 = 0x100000008, so the
    // low word becomes 8 and the high word 1.
    context.Count[0] = 0xFFFFFFF8u;  // one byte short of the 2^32-bit mark
    DigestUpdate(context, "xy", 2);
    EXPECT_EQ(context.Count[0], 8u);
    EXPECT_EQ(context.Count[1], 1u);
}

// The 39 bytes fill only part of the 64-byte buffer, so text is still in the context when Final
// runs. Afterwards it must be gone, and the context needs a new Init before further use.
TEST(Digest, FinalLeavesEveryByteOfTheContextZero) {
    TDigestContext context;
    DigestInit(context);
    DigestUpdate(context, "some text that fills part of the buffer", 39);
    TDigest digest;
    DigestFinal(context, digest);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    for (std::size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    // The digest is written before the context is cleared.
    EXPECT_EQ(DigestToHexText(digest), Hex("some text that fills part of the buffer"));
}

TEST(Digest, TransformIsOneCompressionOfTheState) {
    // the first block of the padded empty message, transformed from the initial state
    std::uint8_t block[64] = {0x80};
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    DigestTransform(state, block);
    TDigest digest;
    // Each state word is written low byte first: the digest starts with d4 because that is the
    // lowest byte of state[0].
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            digest[std::size_t(4 * k + j)] = std::uint8_t(state[k] >> (8 * j));
    EXPECT_EQ(DigestToHexText(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

// Bytes below 0x10 keep their leading zero, so 0x0f gives "0f", and 0xa0 gives "a0" with the high
// digit first.
TEST(HexText, TwoLowercaseCharactersPerByteHighNibbleFirst) {
    TDigest digest{};
    digest[0] = 0x00;
    digest[1] = 0x0f;
    digest[2] = 0xa0;
    digest[15] = 0xff;
    const std::string text = DigestToHexText(digest);
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text, "000fa0000000000000000000000000ff");
}

}  // namespace
}  // namespace vesk
