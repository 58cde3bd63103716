// vesk digest as a process: the text a send would carry, line for line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "CliProcess.h"
#include "LoopbackAddress.h"
#include "md5ansi/md5ansi.h"
#include "texts/ClientDefaults.h"

namespace vesk::process {
namespace {

// Digests are written many at a time, but never held back while the producer is slow: each
// comes out once its address is in.
TEST(CliDigest, WritesEachDigestOnceItsAddressIsIn) {
    TProcess digest({Vesk, "digest", "-"});
    for (const char* address : {"a", "b"}) {
        digest.WriteStdin(std::string(address) + "\n");
        EXPECT_EQ(digest.ReadOutLine(), DigestToHexText(DigestOfAnsiText(address)));
    }
    const auto r = digest.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
}

TEST(CliDigest, PrintsOneTextPerAddress) {
    const auto r = RunProcess({Vesk, "digest", "", "a", "-"}, "message digest\n");
    // the empty first address, reported, with an empty line in its place; the others printed
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "vesk digest: argument 1: empty mail address\n");
    EXPECT_EQ(r.Out, "\n0cc175b9c0f1b6a831c399e269772661\nf96b697d7cb7938d525a2f31aaf161d0\n");
    const auto ok = RunProcess({Vesk, "digest", "a", "  abc\t", "-"}, "message digest\n");
    EXPECT_EQ(ok.ExitCode, 0) << ok.Err;
    EXPECT_EQ(ok.Out,
              "0cc175b9c0f1b6a831c399e269772661\n900150983cd24fb0d6963f7d28e17f72\n"
              "f96b697d7cb7938d525a2f31aaf161d0\n");
}

TEST(CliDigest, ConvertsThroughTheLocaleCharacterSet) {
    // U+00E9 is one byte in Latin-1 and two in UTF-8, so the locale decides the digest
    const auto utf8 = RunProcess({Vesk, "digest", "caf\xC3\xA9"}, "", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(utf8.ExitCode, 0) << utf8.Err;
    EXPECT_EQ(utf8.Out, "07117fe4a1ebd544965dc19573183da2\n");  // md5 of the UTF-8 bytes

    // a Latin-1 locale of the test's own, as the system may have none
    const TTempFolder folder;
    const std::string& locales = folder.Path();
    const auto made = RunProcess(
        {"/usr/bin/localedef", "-i", "en_US", "-f", "ISO-8859-1", locales + "/en_US.ISO-8859-1"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const auto latin1 = RunProcess({Vesk, "digest", "caf\xE9"}, "",
                                   {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"});
    EXPECT_EQ(latin1.ExitCode, 0) << latin1.Err;
    EXPECT_EQ(latin1.Out, "961f50f6282239d09e48f812c1ca7276\n");  // md5 of the one-byte é
}

// In a code page of two-byte characters, an address is sent as the window writes its
// characters: where the code page reads one character from two byte forms, in its one written
// form; an ideographic space is no blank.
TEST(CliDigest, SendsACharacterOfTwoFormsAsTheWindowWritesIt) {
    const TTempFolder folder;
    const std::string& locales = folder.Path();
    const auto made = RunProcess(
        {"/usr/bin/localedef", "-i", "ja_JP", "-f", "WINDOWS-31J", locales + "/ja_JP.WINDOWS-31J"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::string japanese = "\x93\xfa\x96\x7b@example.jp";  // 日本
    const std::string ibm = "\xfa\x5cx", nec = "\xed\x40x";      // 纊 in its two forms
    const std::string spaced = "\x81\x40\x93\xfa";               // U+3000 日
    const auto r = RunProcess({Vesk, "digest", "-"},
                              japanese + "\n" + nec + "\n" + ibm + "\n " + spaced + " \n",
                              {"LOCPATH=" + locales, "LC_ALL=ja_JP.WINDOWS-31J"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    std::string expected;
    for (const std::string* sent : {&japanese, &ibm, &ibm, &spaced})
        expected += DigestToHexText(DigestOfAnsiText(*sent)) + "\n";
    EXPECT_EQ(r.Out, expected);
}

// The locales where a byte below 0x80 is a letter, a converter joins a letter with the accent
// after it, or a character reads as two code points: each line is digested as the bytes the
// window's rules make of it (read by the converter, trimmed, written back), whatever stands
// before it, given as an argument or on standard input alike.
struct TLocaleDigestCase {
    const char* Name;
    const char* Source;  // localedef's input and character set
    const char* Charset;
    std::string Line;
    std::string Digested;  // what the digest is of
};

void PrintTo(const TLocaleDigestCase& c, std::ostream* os) { *os << c.Name; }

class CliDigestIn : public ::testing::TestWithParam<TLocaleDigestCase> {};

TEST_P(CliDigestIn, DigestsTheBytesTheConverterReadsAndWritesBack) {
    const TLocaleDigestCase& c = GetParam();
    const TTempFolder folder;
    const std::string locale = std::string(c.Source) + "." + c.Charset;
    const auto made = RunProcess({"/usr/bin/localedef", "--no-warnings=ascii", "-i", c.Source, "-f",
                                  c.Charset, folder.Path() + "/" + locale});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const std::vector<std::string> environment{"LOCPATH=" + folder.Path(), "LC_ALL=" + locale};
    const std::string wanted = DigestToHexText(DigestOfAnsiText(c.Digested)) + "\n";
    const auto input = RunProcess({Vesk, "digest", "-"}, c.Line + "\n", environment);
    EXPECT_EQ(input.ExitCode, 0) << input.Err;
    EXPECT_EQ(input.Out, wanted);
    const auto argument = RunProcess({Vesk, "digest", c.Line}, "", environment);
    EXPECT_EQ(argument.ExitCode, 0) << argument.Err;
    EXPECT_EQ(argument.Out, wanted);
}

std::string Repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, CliDigestIn,
    ::testing::Values(
        // 0x01 is U+00DA there, no blank
        TLocaleDigestCase{"TcvnCapitalsAreNoBlanks", "vi_VN", "TCVN5712-1",
                          "\x01"
                          "a\x01",
                          "\x01"
                          "a\x01"},
        TLocaleDigestCase{"VisciiCapitalAlone", "vi_VN", "VISCII", "\x02", "\x02"},
        // A and the acute accent after it are one letter, Á, wherever they stand
        TLocaleDigestCase{"Cp1258JoinsAtTheStart", "vi_VN", "CP1258", "A\xec@x", "\xc1@x"},
        TLocaleDigestCase{"Cp1258JoinsAfterALetter", "vi_VN", "CP1258",
                          "\xc3"
                          "A\xec@x",
                          "\xc3\xc1@x"},
        // 0x5C is the won sign there, written back as 0x5C
        TLocaleDigestCase{"JohabWonSign", "ko_KR", "JOHAB", "\\\xad\xf3", "\\\xad\xf3"},
        // a character of two code points whose units straddle 4,096
        TLocaleDigestCase{"EucJisx0213AcrossAPiece", "ja_JP", "EUC-JISX0213",
                          Repeated("\xb0\xa1", 4095) + "\xa5\xfa"
                                                       "B",
                          Repeated("\xb0\xa1", 4095) + "\xa5\xfa"
                                                       "B"},
        // and one at the end of standard input's first 65,536 bytes
        TLocaleDigestCase{"Big5HkscsAcrossABuffer", "zh_HK", "BIG5-HKSCS",
                          Repeated("\xa4\xa4", 32767) + "\x88\x62"
                                                        "b",
                          Repeated("\xa4\xa4", 32767) + "\x88\x62"
                                                        "b"}),
    [](const ::testing::TestParamInfo<TLocaleDigestCase>& row) {
        return std::string(row.param.Name);
    });

}  // namespace
}  // namespace vesk::process
