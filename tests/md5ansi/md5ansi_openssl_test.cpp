// The digest against an independent implementation, where the system has one.
#include <gtest/gtest.h>

#include "TestNames.h"
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>

#include "md5ansi/md5ansi.h"

namespace vesk {
namespace {

// The string_view carries the length, so zero bytes inside the text are digested too.
std::string Hex(std::string_view text) { return DigestToHexText(DigestOfAnsiText(text)); }

// Digests the same bytes with OpenSSL, then uses the same hex conversion as Hex, so a difference
// can only come from the digest itself.
std::string OpenSslHex(std::string_view text) {
    unsigned char out[16];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), out, &length, EVP_md5(), nullptr);
    TDigest digest;
    std::memcpy(digest.data(), out, 16);
    return DigestToHexText(digest);
}

// Lengths around the padding and block edges, against an independent implementation.
class BlockEdges : public ::testing::TestWithParam<int> {};

// Padding adds at least nine bytes, a 0x80 and the 8-byte length. 55 bytes therefore still fit one
// 64-byte block, while 56 need a second.
TEST_P(BlockEdges, MatchesOpenSsl) {
    std::string text(std::size_t(GetParam()), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
    EXPECT_EQ(Hex(text), OpenSslHex(text)) << "length " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Lengths, BlockEdges,
                         ::testing::Values(1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129,
                                           191, 192, 193, 1000, 4096, 65537),
                         support::TValueName());

// Values from 128 up would show a sign extension, and the text with a zero would show a length
// taken from strlen.
TEST(OpenSsl, EveryByteValueAloneAndAZeroInside) {
    for (int v = 0; v < 256; ++v) {
        const std::string one(1, char(v));
        ASSERT_EQ(Hex(one), OpenSslHex(one)) << "byte " << v;
    }
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(Hex(withZero), OpenSslHex(withZero));
}

TEST(Digest, DifferentialAgainstOpenSslForEveryLengthUpTo1000) {
    // The constant seed repeats the same texts on each run, so a failing length can be reproduced.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    // Starts at 0, so the empty text is compared too.
    for (int length = 0; length <= 1000; ++length) {
        std::string text(std::size_t(length), '\0');
        for (char& c : text) c = char(byte(random));
        ASSERT_EQ(Hex(text), OpenSslHex(text)) << "length " << length;
    }
}

}  // namespace
}  // namespace vesk
