// The digest a send carries for an address: trimmed, in the code page, MD5, 32 hex characters.
#include <gtest/gtest.h>

#include "AnsiText.h"
#include "SendRequest.h"
#include "md5ansi.h"

namespace vesk {
namespace {

// An ASCII address of any length, around the digest's block sizes, gives the digest of its bytes.
TEST(MailDigest, AsciiOfEveryLengthIsTheDigestOfItsBytes) {
    const TAnsiConverter utf8("UTF-8");
    for (std::size_t length : {1, 55, 56, 63, 64, 65, 127, 128, 129, 1000}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) bytes += char('!' + i % 94);
        const std::u16string text(bytes.begin(), bytes.end());
        EXPECT_EQ(MailDigestText(u" " + text + u"\t", utf8),
                  DigestToHexText(DigestOfAnsiText(bytes)))
            << length;
    }
    // a character past the first block still goes through the code page
    const TAnsiConverter cp932("CP932");
    const std::u16string late = std::u16string(70, u'a') + u"あ";
    EXPECT_EQ(MailDigestText(late, cp932),
              DigestToHexText(DigestOfAnsiText(std::string(70, 'a') + "\x82\xA0")));
}

TEST(MailDigest, TrimsButKeepsInnerAndNonAsciiBlanks) {
    const TAnsiConverter utf8("UTF-8");
    EXPECT_EQ(MailDigestText(u"  \tabc \r\n", utf8), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_NE(MailDigestText(u"a bc", utf8), MailDigestText(u"abc", utf8));
    EXPECT_NE(MailDigestText(u"abc\u3000", utf8), MailDigestText(u"abc", utf8));
    EXPECT_NE(MailDigestText(u"abc\u00A0", utf8), MailDigestText(u"abc", utf8));
    // the digest is of the code page's bytes, not of UTF-16
    EXPECT_EQ(MailDigestText(u"あ", TAnsiConverter("CP932")),
              MailDigestText(u"\u201a\u00a0", TAnsiConverter("CP1252")));
}

}  // namespace
}  // namespace vesk
