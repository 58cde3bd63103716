// The vesk command line, run as a process against a receiver on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ArgumentCases.h"
#include "Process.h"
#include "Receiver.h"
#include "TempFolder.h"
#include "Totals.h"
#include "ClientDefaults.h"
#include "md5ansi.h"
#include "LoopbackAddress.h"

namespace vesk {
namespace {

using support::RunProcess;
using support::TakeTotals;
using support::TakeTotalsObject;
using support::TProcess;
using support::TReceiver;
using support::TTempFolder;

const std::string Vesk = VESK_CLI_PATH;

class Cli : public ::testing::Test {
protected:
    std::string Port() const { return std::to_string(receiver.Port()); }
    std::vector<support::TDatagram> DrainUpToMarker() {
        auto got = receiver.DrainUpToMarker();
        if (!got) ADD_FAILURE() << "marker never arrived";
        return got.value_or(std::vector<support::TDatagram>{});
    }
    TReceiver receiver;
    std::vector<std::string> expectedPayloads;
};

TEST_F(Cli, SendPutsExactlyTheDigestOnTheWireAndSaysNothing) {
    const auto r = RunProcess({Vesk, "send", "--port", Port(), "you@example.com"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "");
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Payload, "4fca794da0cf08804f99048d3c8b39c1");
}

TEST_F(Cli, VerboseNamesDigestDestinationAndLocalPortOfEachDatagram) {
    const auto r = RunProcess(
        {Vesk, "send", "--verbose", "--host", "localhost", "--port=" + Port(), "a", " abc "});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].FromPort, got[1].FromPort);
    const std::string expected = "0cc175b9c0f1b6a831c399e269772661 127.0.0.1:" + Port() +
                                 " from port " + std::to_string(got[0].FromPort) +
                                 "\n900150983cd24fb0d6963f7d28e17f72 127.0.0.1:" + Port() +
                                 " from port " + std::to_string(got[1].FromPort) + "\n";
    EXPECT_EQ(r.Out, expected);
}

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

TEST_F(Cli, DashReadsAddressesFromStandardInput) {
    const auto r =
        RunProcess({Vesk, "send", "--port", Port(), "a", "-"}, "abc\r\nmessage digest\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Payload, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(got[1].Payload, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(got[2].Payload, "f96b697d7cb7938d525a2f31aaf161d0");
}

// Every argument is one address as given, whatever a parser could read into it: digest
// prints, and send and load put on the wire, the digest of the argument trimmed, one each.
class CliArguments : public Cli, public ::testing::WithParamInterface<std::string> {
protected:
    std::vector<std::string> Command() {
        std::vector<std::string> argv{Vesk, GetParam()};
        if (GetParam() != "digest") argv.insert(argv.end(), {"--port", Port()});
        return argv;
    }
    void ExpectEachAsGiven(const std::vector<std::string>& argv,
                           const std::vector<std::string>& digests) {
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        std::vector<std::string> got;
        if (GetParam() == "digest") {
            std::istringstream lines(r.Out);
            for (std::string line; std::getline(lines, line);) got.push_back(line);
        } else {
            for (const auto& d : DrainUpToMarker()) got.push_back(d.Payload);
        }
        EXPECT_EQ(got, digests);
    }
};

TEST_P(CliArguments, AfterTheTwoDashesEachIsOneAddressAsGiven) {
    std::vector<std::string> argv = Command(), digests;
    argv.push_back("--");
    for (const auto& c : support::ArgumentCases()) {
        argv.push_back(c.Argument);
        digests.push_back(support::DigestTextOf(c.Digested));
    }
    ExpectEachAsGiven(argv, digests);
}

TEST_P(CliArguments, AmongTheOptionsEachIsOneAddressAsGiven) {
    std::vector<std::string> argv = Command(), digests;
    for (const auto& c : support::ArgumentCases()) {
        if (c.Argument.size() > 1 && c.Argument[0] == '-') continue;  // an option's place
        argv.push_back(c.Argument);
        digests.push_back(support::DigestTextOf(c.Digested));
    }
    ExpectEachAsGiven(argv, digests);
}

INSTANTIATE_TEST_SUITE_P(Commands, CliArguments, ::testing::Values("digest", "send", "load"));

TEST_F(Cli, AReportNamesTheAddressAsGiven) {
    const auto r = RunProcess({Vesk, "send", "--json", "--port", Port(), "[abc]", "--", "[-]"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("{\"address\":\"[abc]\",\"ok\":true"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("{\"address\":\"[-]\",\"ok\":true"), std::string::npos) << r.Out;
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

// An option's value as it stands, never a list.
TEST_F(Cli, AnOptionValueIsTakenAsItStands) {
    const auto r = RunProcess({Vesk, "listen", "--bind", "[127.0.0.1]", "--port", "0"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Err, "vesk listen: --bind \"[127.0.0.1]\" is not an IPv4 address or localhost\n");
}

// A line of standard input is its bytes, a NUL among them, and a NUL at an end is trimmed.
TEST_F(Cli, ALineKeepsEveryByteANulIncluded) {
    const std::string input("a\0b\n\0c\0\n", 8);
    const auto r = RunProcess({Vesk, "digest", "-"}, input);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, support::DigestTextOf(std::string("a\0b", 3)) + "\n" +
                         support::DigestTextOf("c") + "\n");
}

struct TUsageCase {
    std::vector<std::string> Args;
    std::string Input;
    std::string ErrHas;
};

void PrintTo(const TUsageCase& c, std::ostream* os) {
    for (const auto& a : c.Args) *os << '[' << a << "] ";
}

class CliRefuses : public Cli, public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(CliRefuses, WithExitCodeTwoAndSendsNothing) {
    std::vector<std::string> argv{Vesk};
    for (const auto& a : GetParam().Args) argv.push_back(a == "PORT" ? Port() : a);
    const auto r = RunProcess(argv, GetParam().Input);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(GetParam().ErrHas), std::string::npos) << r.Err;
    EXPECT_TRUE(DrainUpToMarker().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefuses,
    ::testing::Values(
        TUsageCase{{"send", "--host=", "--port", "PORT", "a"}, "", "vesk send: the host is empty"},
        TUsageCase{
            {"send", "--host", " \t", "--port", "PORT", "a"}, "", "vesk send: the host is empty"},
        TUsageCase{{"send", "--port", "PORT"}, "", "vesk: ADDRESS is required"},
        TUsageCase{{"send", "--port", "PORT", "-"}, "", "vesk send: no mail address given"},
        TUsageCase{
            {"send", "--bogus", "a"},
            "",
            "vesk send: unknown option \"--bogus\"; an address that begins with - goes after "
            "--, as in: vesk send -- --bogus"},
        TUsageCase{{"send", "--port", "PORT", "--repeat", "0", "a"},
                   "",
                   "--repeat 0 is out of range: 1 to"},
        TUsageCase{{"send", "--port", "PORT", "--rate", "fast", "a"},
                   "",
                   "--rate \"fast\" is not a number"},
        TUsageCase{{"frobnicate"}, "", "vesk: unknown command \"frobnicate\""},
        TUsageCase{{}, "", "vesk: A subcommand is required"},
        TUsageCase{{"listen", "--port", "70000"},
                   "",
                   "vesk listen: --port 70000 is out of range: 0 to 65535"},
        TUsageCase{
            {"listen", "--count", "abc"}, "", "vesk listen: --count \"abc\" is not a number"},
        TUsageCase{{"listen", "--timeout", "-1"}, "", "vesk listen: --timeout -1 is out of range"},
        TUsageCase{{"listen", "--bind", "mail.example", "--port", "0"},
                   "",
                   "vesk listen: --bind \"mail.example\" is not an IPv4 address or localhost"},
        TUsageCase{{"digest", "-"}, "", "vesk digest: no mail address given"},
        TUsageCase{{"digest", "-x@y"},
                   "",
                   "vesk digest: unknown option \"-x@y\"; an address that begins with - goes after "
                   "--, as in: vesk digest -- -x@y"},
        TUsageCase{{"send", "--port", "PORT", "--rate", "inf", "a"},
                   "",
                   "vesk send: --rate inf is out of range: 0 for no limit, or 0.001 to 10000000"},
        TUsageCase{{"send", "--port", "PORT", "--rate", "1e-11", "a"},
                   "",
                   "vesk send: --rate 1e-11 is out of range: 0 for no limit, or 0.001 to 10000000"},
        TUsageCase{{"send", "--port", "PORT", "--host", "caf\xE9", "a"},
                   "",
                   "vesk send: --host is not valid text in the locale's character set"},
        // words a command takes none of are named in the order given
        TUsageCase{{"listen", "--", "--count", "3"},
                   "",
                   "vesk: The following arguments were not expected: --count 3; see vesk --help"},
        TUsageCase{{"send", "--port", "PORT", "--repeat", "1.5", "a"},
                   "",
                   "vesk send: --repeat 1.5 is not a whole number"},
        TUsageCase{
            {"listen", "--count", "2e-1"}, "", "vesk listen: --count 2e-1 is not a whole number"},
        TUsageCase{
            {"send", "--port", "PORT", "--json=yes", "a"}, "", "vesk send: --json takes no value"},
        // an empty name would be no list, or no file, where one was asked for
        TUsageCase{{"listen", "--expect="}, "", "vesk listen: --expect names no file"},
        TUsageCase{{"listen", "--ready", ""}, "", "vesk listen: --ready names no file"},
        TUsageCase{{"listen", "--rcvbuf", "100"},
                   "",
                   "vesk listen: --rcvbuf 100 is out of range: 4096 to"},
        TUsageCase{{"listen", "--bind", "\x1b]2;x\x07"},
                   "",
                   "vesk listen: --bind \"\\x1b]2;x\\x07\" is not an IPv4 address or localhost"}));

// Every address, from the arguments or from standard input, by the same rule: a blank one is
// reported with where it stood, and the others still go.
struct TBlankCase {
    std::vector<std::string> Addresses;
    std::string Input;
    std::string Said;
};

void PrintTo(const TBlankCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Said); }

class CliBlank : public Cli, public ::testing::WithParamInterface<TBlankCase> {};

TEST_P(CliBlank, IsReportedWhereItStoodAndTheRunGoesOn) {
    std::vector<std::string> argv{Vesk, "send", "--port", Port()};
    argv.insert(argv.end(), GetParam().Addresses.begin(), GetParam().Addresses.end());
    auto r = RunProcess(argv, GetParam().Input);
    EXPECT_EQ(r.ExitCode, 1);
    const auto totals = TakeTotals(r.Err, "vesk send");
    EXPECT_EQ(r.Err, GetParam().Said);
    EXPECT_EQ(totals.Sent, 2);
    EXPECT_EQ(totals.Failed, 0);  // a send the system refused; none was
    EXPECT_EQ(totals.Refused, 1);
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Payload, "0cc175b9c0f1b6a831c399e269772661");  // a
    EXPECT_EQ(got[1].Payload, "92eb5ffee6ae2fec3ad71c777531578f");  // b
}

INSTANTIATE_TEST_SUITE_P(
    Places, CliBlank,
    ::testing::Values(
        TBlankCase{
            {"a", "  ", "b"}, "", "vesk send: argument 2: empty mail address; nothing was sent\n"},
        TBlankCase{{"-"}, "a\n\nb\n", "vesk send: line 2: empty mail address; nothing was sent\n"},
        TBlankCase{
            {"a", "-"}, "\t\r\nb\n", "vesk send: line 1: empty mail address; nothing was sent\n"}));

// Every count takes an exponent, and comes out whole.
TEST_F(Cli, ACountTakesAnExponent) {
    const auto r = RunProcess({Vesk, "send", "--port", Port(), "--repeat", "0.3e1", "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(DrainUpToMarker().size(), 3u);
}

TEST_F(Cli, PortTextIsReadLikeThePortField) {
    // leading spaces and hexadecimal are numbers
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", unsigned(receiver.Port()));
    auto r = RunProcess({Vesk, "send", "--port", hex, "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    r = RunProcess({Vesk, "send", "--port=  " + Port(), "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

// The one test that holds the default port, so that what goes there arrives here and nowhere
// else: a port text that is no number sends there with one warning; a digest sends nothing.
TEST(CliDefaultPort, NoNumberSendsThereWithAWarningAndADigestSendsNothing) {
    TReceiver defaultPort(DefaultPort);
    // a port text that would move the terminal's cursor is shown escaped
    for (const auto& [port, shown] :
         {std::pair{std::string("-x"), std::string("-x")},
          std::pair{std::string(10000, '1'), std::string(10000, '1')},
          std::pair{std::string("\x1b[2J\\"), std::string("\\x1b[2J\\\\")}}) {
        const auto r =
            RunProcess({Vesk, "send", "--host", "127.0.0.1", "--port=" + port, "--verbose", "a"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Err,
                  "vesk send: port \"" + shown + "\" is not a number; sending to port 44023\n");
        EXPECT_NE(r.Out.find(" 127.0.0.1:44023 "), std::string::npos) << r.Out;
    }
    const auto digest = RunProcess({Vesk, "digest", "a", "-"}, "abc\n");
    EXPECT_EQ(digest.ExitCode, 0) << digest.Err;
    const auto got = defaultPort.DrainUpToMarker();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3u);  // the three sends, and nothing of the digest's
    for (const auto& d : *got) EXPECT_EQ(d.Payload, "0cc175b9c0f1b6a831c399e269772661");
}

TEST_F(Cli, FailurePrintsTheBoxTextAndGoesOnWithTheNextAddress) {
    // port 0 fails at the peer read-back; the next address still goes out
    auto r = RunProcess({Vesk, "send", "--port=0", "a", "b"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(TakeTotals(r.Err, "vesk send").Failed, 2);
    EXPECT_EQ(r.Err,
              "vesk send: a: Socket Error # 10057 Socket is not connected.\n"
              "vesk send: b: Socket Error # 10057 Socket is not connected.\n");
    // one address: silent but for its failure, as the window is
    const auto one = RunProcess({Vesk, "send", "--port=0", "a"});
    EXPECT_EQ(one.Err, "vesk send: a: Socket Error # 10057 Socket is not connected.\n");

    const auto mixed = RunProcess({Vesk, "send", "--port", Port(), "a", "-"}, "b\n");
    EXPECT_EQ(mixed.ExitCode, 0);
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

TEST_F(Cli, AddressesThatBeginWithADashFollowTheEndOfOptions) {
    const auto r = RunProcess({Vesk, "send", "--port", Port(), "--", "-a", "--b"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

TEST_F(Cli, BadInputGivesADeterministicDatagramOrTheStatedError) {
    // a 1 MB address on standard input, sent and digested alike
    const std::string huge(1 << 20, 'm');
    const std::string expected = DigestToHexText(DigestOfAnsiText(huge));
    auto r = RunProcess({Vesk, "send", "--port", Port(), "-"}, huge + "\n");
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    r = RunProcess({Vesk, "digest", "-"}, huge);
    EXPECT_EQ(r.Out, expected + "\n");
    // control characters, right-to-left text, a trailing ideographic space
    const std::vector<std::string> odd = {
        "a\x01"
        "b\x7f"
        "c",
        "\xE2\x80\xAE"
        "مرحبا@مثال.com",
        "you@example.com\xE3\x80\x80"};
    for (const std::string& mail : odd) {
        r = RunProcess({Vesk, "send", "--port", Port(), "--", mail}, "", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const auto digest = RunProcess({Vesk, "digest", "--", mail}, "", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(digest.Out.size(), 33u);
        expectedPayloads.push_back(digest.Out.substr(0, 32));
    }
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1 + odd.size());
    EXPECT_EQ(got[0].Payload, expected);
    for (std::size_t i = 0; i < odd.size(); ++i) EXPECT_EQ(got[i + 1].Payload, expectedPayloads[i]);
    // the ideographic space is not trimmed
    EXPECT_NE(expectedPayloads[2], "4fca794da0cf08804f99048d3c8b39c1");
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

TEST(CliHelp, EveryCommandHasHelpAndThereIsAVersion) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"send", "--help"},
                                                 {"load", "--help"},
                                                 {"digest", "--help"},
                                                 {"listen", "--help"}}) {
        std::vector<std::string> argv{Vesk};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = RunProcess(argv);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_NE(r.Out.find("Usage: vesk"), std::string::npos) << r.Out;
    }
    const auto v = RunProcess({Vesk, "--version"});
    EXPECT_EQ(v.ExitCode, 0);
    EXPECT_EQ(v.Out.rfind("vesk ", 0), 0u) << v.Out;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every option the program takes, as its help lists them: "--name" and "-x".
std::set<std::string> OptionsInHelp() {
    std::set<std::string> options;
    for (const char* command : {"", "send", "load", "digest", "listen"}) {
        std::vector<std::string> argv{Vesk};
        if (*command) argv.emplace_back(command);
        argv.emplace_back("--help");
        const std::string help = RunProcess(argv).Out;
        const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
        for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
            options.insert((*i)[2]);
    }
    return options;
}

// The manual page is the command line's reference, and the Windows users' README their only
// one: each names every option the program takes.
TEST(CliDocumentation, EveryOptionTheProgramTakesIsInItsPageAndInTheWindowsReadme) {
    const std::set<std::string> options = OptionsInHelp();
    ASSERT_GE(options.size(), 12u);
    const std::string page = FileText(std::string(VESK_DOCS_DIR) + "/man/vesk.1");
    const std::string windows = FileText(std::string(VESK_DOCS_DIR) + "/windows/README.txt");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(windows.empty());
    for (const std::string& option : options) {
        // roff writes each minus as \-
        const std::string roff = std::regex_replace(option, std::regex("-"), "\\-");
        EXPECT_NE(page.find(roff), std::string::npos) << option << " is not in vesk(1)";
        // a short option is enough there in its long form
        if (option.size() > 2) {
            EXPECT_NE(windows.find(option), std::string::npos) << option << " is not in README.txt";
        }
    }
}

// The bash completion offers every option each command's help lists.
TEST(CliDocumentation, TheCompletionOffersEveryOptionOfEveryCommand) {
    const std::string completion = VESK_COMPLETION_FILE;
    for (const char* command : {"send", "load", "digest", "listen"}) {
        const std::string help = RunProcess({Vesk, command, "--help"}).Out;
        std::set<std::string> options;
        const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
        for (std::sregex_iterator i(help.begin(), help.end(), option), end; i != end; ++i)
            options.insert((*i)[2]);
        ASSERT_GE(options.size(), 2u) << command;
        // what the completion offers after "vesk COMMAND -"
        const auto r =
            RunProcess({"/bin/bash", "-c",
                        "source \"$0\"; COMP_WORDS=(vesk \"$1\" -); COMP_CWORD=2; _vesk; "
                        "printf '%s\\n' \"${COMPREPLY[@]}\"",
                        completion, command});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        std::set<std::string> offered;
        std::istringstream lines(r.Out);
        for (std::string line; std::getline(lines, line);) offered.insert(line);
        for (const std::string& o : options)
            EXPECT_TRUE(offered.count(o)) << "vesk " << command << " " << o << " is not completed";
    }
}

// The messages of the window's page, each with its number or words, are in the Windows
// users' README too.
TEST(CliDocumentation, TheWindowsReadmeListsTheMessagesOfTheWindowsPage) {
    const std::string page = FileText(std::string(VESK_DOCS_DIR) + "/man/VeskClientTest.1");
    const std::string windows = FileText(std::string(VESK_DOCS_DIR) + "/windows/README.txt");
    const std::regex numbered("Socket Error # ([0-9]+)");
    int seen = 0;
    for (std::sregex_iterator i(page.begin(), page.end(), numbered), end; i != end; ++i, ++seen) {
        const std::string number = (*i)[1];
        // the IPv6 host's number is the resolver's own on Windows
        if (number == "0") continue;
        EXPECT_NE(windows.find("Socket Error # " + number), std::string::npos) << number;
    }
    EXPECT_GE(seen, 9);
    for (const char* words :
         {"Could not bind socket.", "システムエラー。コード：", "アプリケーション エラー"}) {
        EXPECT_NE(page.find(words), std::string::npos) << words;
        EXPECT_NE(windows.find(words), std::string::npos) << words;
    }
}

class CliListen : public ::testing::Test {
protected:
    // Starts a listener on a port of the system's choosing and gives that port.
    std::uint16_t Start(std::vector<std::string> extra) {
        std::vector<std::string> argv{Vesk, "listen", "--port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        listener = std::make_unique<TProcess>(argv);
        // what it says of its list comes first
        std::string ready = listener->ReadErrLine();
        for (int i = 0; i < 10 && ready.rfind("vesk listen: listening on ", 0) != 0; ++i) {
            before += ready;
            ready = listener->ReadErrLine();
        }
        const auto colon = ready.rfind(':');
        EXPECT_EQ(ready.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << ready;
        return colon == std::string::npos ? 0 : std::uint16_t(std::stoi(ready.substr(colon + 1)));
    }
    std::unique_ptr<TProcess> listener;
    std::string before;  // its lines before it listened
};

TEST_F(CliListen, PrintsSourceLengthAndPayloadThenStopsAtTheCount) {
    const std::uint16_t port = Start({"--count", "2"});
    ASSERT_NE(port, 0);
    const auto sent = RunProcess({Vesk, "send", "--port", std::to_string(port), "--verbose", "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const std::string localPort =
        sent.Out.substr(sent.Out.rfind(' ') + 1, sent.Out.size() - sent.Out.rfind(' ') - 2);

    // a payload that is not printable text
    const std::string binary("\x00\xff\x10", 3);
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = support::LoopbackAddress(port);
    ::sendto(s, binary.data(), binary.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&from), &length);
    ::close(s);

    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "127.0.0.1:" + localPort +
                         " 32 text 0cc175b9c0f1b6a831c399e269772661\n127.0.0.1:" +
                         std::to_string(ntohs(from.sin_port)) + " 3 hex 00ff10\n");
}

TEST_F(CliListen, AnInterruptBeforeTheCountEndsItWith130) {
    ASSERT_NE(Start({"--count", "5"}), 0);
    listener->Signal(SIGINT);
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 130);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "vesk listen: 0 received, 0 dropped by the system, 0 left unread\n");
}

TEST_F(CliListen, BindsToLocalhostAndEndsAfterTheQuietTime) {
    // without a count the quiet time is the end it was asked for; before a count it is not
    for (const auto& [extra, code] :
         {std::pair{std::vector<std::string>{"--bind", "LocalHost", "--timeout", "0.1"}, 0},
          std::pair{
              std::vector<std::string>{"--bind", " 127.0.0.1 ", "--timeout", "0.1", "--count", "3"},
              1}}) {
        ASSERT_NE(Start(extra), 0);
        const auto r = listener->Wait();
        EXPECT_EQ(r.ExitCode, code);
        EXPECT_EQ(r.Err, "vesk listen: 0 received, 0 dropped by the system, 0 left unread\n");
    }
}

// --rcvbuf asks the system for a receive buffer; --verbose says what it granted.
TEST_F(CliListen, SaysWhatTheSystemGrantedOfTheBufferAskedFor) {
    Start({"--rcvbuf", "65536", "--verbose", "--timeout", "0.01"});
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(std::regex_search(
        r.Err,
        std::regex("^vesk listen: receive buffer: 65536 bytes asked, [1-9][0-9]* granted\n")))
        << r.Err;
}

TEST_F(CliListen, JsonGivesAnObjectPerDatagramAndTheTotals) {
    const std::uint16_t port = Start({"--count", "2", "--json"});
    const auto sent =
        RunProcess({Vesk, "send", "--port", std::to_string(port), "--json", "a", "b"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0);
    const std::regex expected(
        "\\{\"source\":\"127\\.0\\.0\\.1\",\"port\":[0-9]+,\"length\":32,\"encoding\":\"text\","
        "\"payload\":\"0cc175b9c0f1b6a831c399e269772661\"\\}\n"
        "\\{\"source\":\"127\\.0\\.0\\.1\",\"port\":[0-9]+,\"length\":32,\"encoding\":\"text\","
        "\"payload\":\"92eb5ffee6ae2fec3ad71c777531578f\"\\}\n"
        "\\{\"kind\":\"totals\",\"received\":2,\"dropped\":0,\"unread\":0\\}\n");
    EXPECT_TRUE(std::regex_match(r.Out, expected)) << r.Out;
}

// vesk listen --expect: each datagram named by the address it is the digest of, and the
// verdict at the end on what was missing, doubled, unknown or out of order.
class CliExpect : public CliListen {
protected:
    // the list, with a blank line and an address on two lines
    std::string List() {
        const std::string path = folder.Path() + "/addresses.txt";
        std::ofstream(path) << "a@x\nb@x\n\nc@x\nd@x\nb@x\n";
        return path;
    }
    // from one socket, whose order is the one the listener judges
    void SendRaw(std::uint16_t port, const std::string& payload) {
        sockaddr_in to = support::LoopbackAddress(port);
        ::sendto(fSocket, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    ~CliExpect() override { ::close(fSocket); }
    TTempFolder folder;
    const int fSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
};

TEST_F(CliExpect, NamesWhatWasMissingDoubledUnknownAndOutOfOrder) {
    const std::string list = List();
    const std::uint16_t port = Start({"--expect", list, "--count", "7"});
    ASSERT_NE(port, 0);
    // b before a (out of order), a twice (one too many), an address on no list, and no c or d
    for (const char* address : {"b@x", "a@x", "a@x", "x@y", "b@x"})
        SendRaw(port, DigestToHexText(DigestOfAnsiText(address)));
    SendRaw(port, "not a digest");
    SendRaw(port, "4FCA794DA0CF08804F99048D3C8B39C1");  // uppercase: no digest a send carries
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 1);
    const std::vector<std::string> names = {
        "b@x", "a@x", "a@x", "(not on the list)", "b@x", "(not on the list)", "(not on the list)"};
    std::istringstream lines(r.Out);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i)
        EXPECT_TRUE(i < names.size() && line.ends_with(" " + names[i])) << line;
    EXPECT_EQ(i, names.size());
    EXPECT_NE(r.Err.find("vesk listen: " + list + ": line 3: empty mail address; not expected\n"),
              std::string::npos)
        << r.Err;
    // the two lines missing are one run, placed in time by the line before it
    EXPECT_TRUE(std::regex_search(
        r.Err, std::regex("\nvesk listen: missing: lines 4-5 \\(2 datagrams\\): c@x to d@x; after "
                          "line 2 at [0-9]+\\.[0-9]{2} s, before the list's end\n")))
        << r.Err;
    EXPECT_NE(r.Err.find("\nvesk listen: duplicate: line 1: a@x (received 2 times, expected 1)\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("vesk listen: expected 5, received 7, distinct 2, missing 2, duplicates "
                         "1, unknown 3 (2 not digests), reordered 2, sources 1; arrivals from "),
              std::string::npos)
        << r.Err;
}

TEST_F(CliExpect, EndsByItselfWithZeroOnceEveryAddressCameAsOftenAsExpected) {
    const std::string list = List();
    const std::uint16_t port = Start({"--expect", list, "--repeat", "2", "--json"});
    ASSERT_NE(port, 0);
    const auto sent = RunProcess({Vesk, "load", "--port", std::to_string(port), "--repeat", "2",
                                  "a@x", "b@x", "b@x", "c@x", "d@x"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener->Wait();  // no count, no timeout: the list says when it is done
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 11);
    EXPECT_NE(r.Out.find("\"payload\":\"" + DigestToHexText(DigestOfAnsiText("c@x")) +
                         "\",\"address\":\"c@x\"}\n"),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(
        r.Out, std::regex("\\{\"kind\":\"totals\",\"received\":10,\"dropped\":0,\"unread\":0,"
                          "\"expected\":10,\"distinct\":4,\"missing\":0,\"duplicates\":0,"
                          "\"unknown\":0,\"malformed\":0,\"reordered\":0,\"sources\":1,"
                          "\"first\":[0-9.]+,"
                          "\"last\":[0-9.]+,\"rate\":[0-9.]+\\}\n$")))
        << r.Out.substr(r.Out.size() > 300 ? r.Out.size() - 300 : 0);
}

// --interval: a report of each interval, one after another from the start to the end, whose
// counts add up to the run's.
TEST(CliInterval, ReportsFollowOnFromTheStartToTheEndAndAddUpToTheTotals) {
    const TReceiver receiver;
    const std::string port = std::to_string(receiver.Port());
    for (const char* command : {"send", "load"}) {
        auto r = RunProcess({Vesk, command, "--json", "--port", port, "--rate", "200", "--repeat",
                             "60", "--interval", "0.05", "a"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(TakeTotalsObject(r.Out).Sent, 60) << command;
        const std::regex object(
            "\\{\"kind\":\"interval\",\"start\":([0-9.]+),\"end\":([0-9.]+),\"sent\":([0-9]+),"
            "\"failed\":0,\"rate\":[0-9.]+\\}");
        std::string previousEnd = "0.000";
        long long sent = 0, reports = 0;
        for (auto m = std::sregex_iterator(r.Out.begin(), r.Out.end(), object);
             m != std::sregex_iterator(); ++m, ++reports) {
            EXPECT_EQ((*m)[1].str(), previousEnd) << command;
            previousEnd = (*m)[2].str();
            sent += std::stoll((*m)[3]);
        }
        EXPECT_GE(reports, 3) << command;  // 0.3 s of sending in intervals of 0.05 s
        EXPECT_EQ(sent, 60) << command;
        const std::regex line("vesk " + std::string(command) +
                              ": [0-9]+\\.[0-9]{2}-[0-9]+\\.[0-9]{2} s: [0-9]+ sent, 0 failed "
                              "\\([0-9.,]+ a second\\)\n");
        EXPECT_EQ(std::distance(std::sregex_iterator(r.Err.begin(), r.Err.end(), line),
                                std::sregex_iterator()),
                  reports)
            << r.Err;
    }
}

TEST_F(CliListen, ReportsWhatArrivedInEachInterval) {
    const std::uint16_t port = Start({"--count", "20", "--interval", "0.05", "--json"});
    ASSERT_NE(port, 0);
    const auto sent = RunProcess(
        {Vesk, "load", "--port", std::to_string(port), "--rate", "100", "--repeat", "20", "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::regex object(
        "\\{\"kind\":\"interval\",\"start\":[0-9.]+,\"end\":[0-9.]+,"
        "\"received\":([0-9]+),\"dropped\":0,\"rate\":[0-9.]+\\}");
    long long received = 0;
    for (auto m = std::sregex_iterator(r.Out.begin(), r.Out.end(), object);
         m != std::sregex_iterator(); ++m)
        received += std::stoll((*m)[1]);
    EXPECT_EQ(received, 20) << r.Out;
}

TEST(CliExpectList, ThatCannotBeReadIsOneLineAndNothingIsListenedTo) {
    const auto r = RunProcess({Vesk, "listen", "--port", "0", "--expect", "/"});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Err, "vesk listen: /: Is a directory\n");
    const auto none = RunProcess({Vesk, "listen", "--port", "0", "--expect", "/no/such/list"});
    EXPECT_EQ(none.Err, "vesk listen: /no/such/list: No such file or directory\n");
    // one whose lines are all blank or unreadable expects nothing, which no run can fail
    const TTempFolder folder;
    const std::string empty = folder.Path() + "/list.txt";
    std::ofstream(empty) << "\n  \n";
    const auto nothing = RunProcess({Vesk, "listen", "--port", "0", "--expect", empty});
    EXPECT_EQ(nothing.ExitCode, 2);
    EXPECT_NE(nothing.Err.find("vesk listen: " + empty + ": no mail address in the list\n"),
              std::string::npos)
        << nothing.Err;
}

TEST_F(Cli, StandardInputIsSentLineByLineAsItArrives) {
    TProcess sender({Vesk, "send", "--port", Port(), "-"});
    // each datagram arrives while the producer still holds standard input open
    for (const std::string line : {"a", "b"}) {
        sender.WriteStdin(line + "\n");
        const auto got = receiver.Receive();
        ASSERT_TRUE(got) << "nothing came for " << line;
        EXPECT_EQ(got->Payload, DigestToHexText(DigestOfAnsiText(line)));
    }
    const auto r = sender.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

TEST_F(Cli, RepeatSendsEachAddressThatManyTimesEachFromItsOwnSocket) {
    const auto r =
        RunProcess({Vesk, "send", "--port", Port(), "--repeat", "3", "--rate", "1000", "a", "b"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 6u);
    std::set<std::uint16_t> ports;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Payload,
                  i < 3 ? "0cc175b9c0f1b6a831c399e269772661" : "92eb5ffee6ae2fec3ad71c777531578f");
        ports.insert(got[i].FromPort);
    }
    EXPECT_EQ(ports.size(), 6u);
}

TEST_F(Cli, JsonGivesAnObjectPerRequestWithWhatWentWrong) {
    const auto ok =
        RunProcess({Vesk, "send", "--json", "--host", "localhost", "--port", Port(), "a"});
    EXPECT_EQ(ok.ExitCode, 0) << ok.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ok.Out,
              "{\"address\":\"a\",\"ok\":true,\"digest\":\"0cc175b9c0f1b6a831c399e269772661\","
              "\"host\":\"localhost\",\"destination\":\"127.0.0.1\",\"port\":" +
                  Port() + ",\"local_port\":" + std::to_string(got[0].FromPort) + "}\n");

    auto failed = RunProcess({Vesk, "send", "--json", "--port", "0", "--", "a", " "});
    EXPECT_EQ(failed.ExitCode, 1);
    const auto totals = TakeTotalsObject(failed.Out);
    EXPECT_EQ(totals.Failed, 1);
    EXPECT_EQ(totals.Refused, 1);
    EXPECT_EQ(failed.Out,
              "{\"address\":\"a\",\"ok\":false,\"digest\":\"0cc175b9c0f1b6a831c399e269772661\","
              "\"host\":\"127.0.0.1\",\"port\":0,\"kind\":\"EIdSocketError\",\"error\":10057,"
              "\"message\":\"Socket Error # 10057\\r\\nSocket is not connected.\"}\n"
              "{\"address\":\" \",\"ok\":false,\"kind\":\"blank\",\"argument\":2,"
              "\"message\":\"empty mail address\"}\n");
}

// An address of any length: digested as it streams in, the digest the whole would give, and
// repeated in a report as its first 4096 characters, "…" and its length in bytes.
class CliLongAddress : public Cli {
protected:
    // blanks around it longer than a piece of the input, characters of two to four bytes where
    // the pieces are cut, and far more than the reports repeat
    static std::string LongLine() {
        std::string line(70000, ' ');
        for (int i = 0; i < 40000; ++i)
            line += i % 7 == 0 ? "\xC3\xA9" : i % 11 == 0 ? "\xF0\x9F\x98\x80" : "x";
        line += " inner ";
        line += std::string(200000, 'y');
        return line + std::string(150000, ' ') + "\t";
    }
    static std::string Trimmed(const std::string& line) {
        return line.substr(line.find_first_not_of(" \t"),
                           line.find_last_not_of(" \t") - line.find_first_not_of(" \t") + 1);
    }
};

TEST_F(CliLongAddress, IsDigestedWholeBySendLoadAndDigest) {
    const std::string line = LongLine();
    const std::string digest = DigestToHexText(DigestOfAnsiText(Trimmed(line)));
    const auto printed =
        RunProcess({Vesk, "digest", "-", "a"}, line + "\r\nshort\n", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(printed.ExitCode, 0) << printed.Err;
    EXPECT_EQ(printed.Out, digest + "\n" + DigestToHexText(DigestOfAnsiText("short")) + "\n" +
                               DigestToHexText(DigestOfAnsiText("a")) + "\n");
    for (const char* command : {"send", "load"}) {
        const auto r = RunProcess({Vesk, command, "--port", Port(), "-"}, line, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.ExitCode, 0) << command << ": " << r.Err;
        const auto got = DrainUpToMarker();
        ASSERT_EQ(got.size(), 1u) << command;
        EXPECT_EQ(got[0].Payload, digest) << command;
    }
}

TEST_F(CliLongAddress, IsRepeatedAsItsFirstCharactersAndItsLength) {
    // the 4096th character a surrogate pair, which is kept whole; then one that would reorder
    // the line, which is cut off
    const std::string start = std::string(4095, 'a') + "\xF0\x9F\x98\x80";
    const std::string line = start + "\xE2\x80\xAE" + std::string(10000, 'b');
    const std::string length = std::to_string(line.size());
    const auto failed =
        RunProcess({Vesk, "send", "--port", "0", "-"}, line + "\n", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_TRUE(failed.Err.starts_with("vesk send: " + start + "\xE2\x80\xA6 (" + length +
                                       " bytes): Socket Error # 10057 Socket is not connected.\n"))
        << failed.Err.substr(0, 200);
    const auto json =
        RunProcess({Vesk, "send", "--json", "--port", "0", "-"}, line, {"LC_ALL=C.UTF-8"});
    const std::string shortened = "{\"address\":\"" + start + "\xE2\x80\xA6\",\"length\":" + length;
    EXPECT_TRUE(json.Out.starts_with(shortened + ",\"ok\":false,")) << json.Out.substr(0, 200);
    const auto sent =
        RunProcess({Vesk, "load", "--json", "--port", Port(), "-"}, line, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
    EXPECT_TRUE(sent.Out.starts_with(shortened + ",\"ok\":true,")) << sent.Out.substr(0, 200);
    EXPECT_EQ(DrainUpToMarker().size(), 1u);
    // as long as the limit: all of it, and no length
    const std::string whole(4096, 'c');
    const auto r = RunProcess({Vesk, "send", "--json", "--port", "0", whole});
    EXPECT_EQ(r.Out.rfind("{\"address\":\"" + whole + "\",\"ok\":false,", 0), 0u)
        << r.Out.substr(0, 200);
    const auto blank = RunProcess({Vesk, "send", "--json", "--", std::string(5000, ' ')});
    EXPECT_EQ(blank.Out.rfind("{\"address\":\"" + std::string(4096, ' ') +
                                  "\xE2\x80\xA6\",\"length\":5000,"
                                  "\"ok\":false,\"kind\":\"blank\"",
                              0),
              0u)
        << blank.Out.substr(4090, 100);
}

// vesk load: every datagram on the one socket it connected at the start, in order.
TEST_F(Cli, LoadSendsEveryDigestFromOneSocketInOrder) {
    const auto r = RunProcess(
        {Vesk, "load", "--verbose", "--port", Port(), "--repeat", "2", "a", "b", "-"}, "c\nd\n");
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 8u);
    std::string expected;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string address(1, char('a' + i / 2));
        EXPECT_EQ(got[i].Payload, DigestToHexText(DigestOfAnsiText(address))) << i;
        EXPECT_EQ(got[i].FromPort, got[0].FromPort) << i;
        expected += got[i].Payload + " 127.0.0.1:" + Port() + " from port " +
                    std::to_string(got[0].FromPort) + "\n";
    }
    EXPECT_EQ(r.Out, expected);
}

TEST_F(Cli, LoadSaysWhichModeAndWhichSharedPortInItsJson) {
    auto r = RunProcess({Vesk, "load", "--json", "--port", Port(), "--", "a", " "});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(TakeTotalsObject(r.Out).Sent, 1);
    EXPECT_EQ(TakeTotals(r.Err, "vesk load").Refused, 1);
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(r.Out,
              "{\"address\":\"a\",\"ok\":true,\"digest\":\"0cc175b9c0f1b6a831c399e269772661\","
              "\"host\":\"127.0.0.1\",\"destination\":\"127.0.0.1\",\"port\":" +
                  Port() + ",\"local_port\":" + std::to_string(got[0].FromPort) +
                  ",\"mode\":\"one-socket\"}\n"
                  "{\"address\":\" \",\"ok\":false,\"kind\":\"blank\",\"argument\":2,"
                  "\"message\":\"empty mail address\"}\n");
    EXPECT_EQ(r.Err, "vesk load: argument 2: empty mail address; nothing was sent\n");
}

// A blank or unreadable address sends nothing for itself and the others still go.
TEST_F(Cli, LoadKeepsThePerAddressRules) {
    auto r =
        RunProcess({Vesk, "load", "--port", Port(), "-"}, "a\n\ncaf\xE9\nb\n", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.ExitCode, 1);
    const auto totals = TakeTotals(r.Err, "vesk load");
    EXPECT_EQ(totals.Sent, 2);
    EXPECT_EQ(totals.Refused, 2);
    EXPECT_EQ(r.Err,
              "vesk load: line 2: empty mail address; nothing was sent\n"
              "vesk load: line 3: not valid text in the locale's character set (UTF-8); nothing "
              "was sent\n");
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Payload, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(got[1].Payload, "92eb5ffee6ae2fec3ad71c777531578f");
}

// What fails at the start (the lookup, the socket, the connect) is one line, and nothing goes.
TEST_F(Cli, LoadThatCannotConnectSaysSoOnceAndSendsNothing) {
    const auto r = RunProcess({Vesk, "load", "--port", "0", "a", "b"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "vesk load: Socket Error # 10057 Socket is not connected.\n");
    EXPECT_EQ(r.Out, "");
}

// A line from a slow producer leaves at once, not when a batch has filled.
TEST_F(Cli, LoadSendsALineOfASlowProducerAtOnce) {
    TProcess sender({Vesk, "load", "--port", Port(), "-"});
    for (const std::string line : {"a", "b"}) {
        sender.WriteStdin(line + "\n");
        const auto got = receiver.Receive();
        ASSERT_TRUE(got) << "nothing came for " << line;
        EXPECT_EQ(got->Payload, DigestToHexText(DigestOfAnsiText(line)));
    }
    const auto r = sender.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

// Past one machine: the address list split into shards, one vesk send each, here two at once
// through GNU parallel; every address arrives once and the JSON of the shards merges by line.
TEST_F(Cli, ShardsThroughGnuParallelSendEveryAddressOnce) {
    std::string input;
    std::multiset<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string address = "user" + std::to_string(i) + "@example.com";
        input += address + "\n";
        expected.insert(DigestToHexText(DigestOfAnsiText(address)));
    }
    // parallel keeps its notes in the home folder: the test's own
    const TTempFolder home;
    const auto r = RunProcess({"/bin/bash", "-c",
                               "parallel --will-cite --pipe -N 250 -j 2 \"$VESK\" send --json "
                               "--port \"$PORT\" -"},
                              input, {"VESK=" + Vesk, "PORT=" + Port(), "HOME=" + home.Path()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    std::multiset<std::string> payloads;
    for (const auto& d : got) payloads.insert(d.Payload);
    EXPECT_TRUE(payloads == expected) << got.size() << " datagrams";
    // each shard's objects, then its totals
    std::size_t lines = 0, ok = 0, totals = 0;
    for (std::size_t at = 0; (at = r.Out.find("\"ok\":true", at)) != std::string::npos; ++at) ++ok;
    for (std::size_t at = 0;
         (at = r.Out.find("{\"kind\":\"totals\",\"sent\":250,", at)) != std::string::npos; ++at)
        ++totals;
    for (const char c : r.Out) lines += c == '\n';
    EXPECT_EQ(lines, 2008u);
    EXPECT_EQ(ok, 2000u);
    EXPECT_EQ(totals, 8u);
}

}  // namespace
}  // namespace vesk
