// The vesk command line, run as a process against a receiver on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Process.h"
#include "Receiver.h"
#include "ClientDefaults.h"
#include "md5ansi.h"

namespace vesk {
namespace {

using testing::RunProcess;
using testing::TProcess;
using testing::TReceiver;

// The program under test; the runs of vesk in this file put it first in their argument lists.
const std::string Vesk = VESK_CLI_PATH;

class Cli : public ::testing::Test {
protected:
    // As text, ready to be one word of an argument list.
    std::string Port() const { return std::to_string(receiver.Port()); }
    // A missing marker is recorded as a failure before the empty list is returned. Without that, a
    // test that expects no datagrams could not tell "nothing was sent" from "the marker got lost",
    // and would pass on both.
    std::vector<testing::TDatagram> DrainUpToMarker() {
        auto got = receiver.DrainUpToMarker();
        if (!got) ADD_FAILURE() << "marker never arrived";
        return got.value_or(std::vector<testing::TDatagram>{});
    }
    // GoogleTest builds the fixture anew for each test, so each one has its own receiver and
    // counts only its own datagrams.
    TReceiver receiver;
    // Digests in the order their addresses were sent, for comparing once the receiver is drained.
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
    // " abc " is expected to give the digest of "abc", so the spaces around an address are not
    // digested. The port is joined to its option by an equals sign here, and the name localhost
    // must come out as 127.0.0.1.
    const auto r = RunProcess(
        {Vesk, "send", "--verbose", "--host", "localhost", "--port=" + Port(), "a", " abc "});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    // Two source ports mean that each address went out through a socket of its own.
    EXPECT_NE(got[0].FromPort, got[1].FromPort);
    // Built from the source ports the receiver saw, so the ports vesk prints are held against the
    // wire and not against its own word.
    const std::string expected = "0cc175b9c0f1b6a831c399e269772661 127.0.0.1:" + Port() +
                                 " from port " + std::to_string(got[0].FromPort) +
                                 "\n900150983cd24fb0d6963f7d28e17f72 127.0.0.1:" + Port() +
                                 " from port " + std::to_string(got[1].FromPort) + "\n";
    EXPECT_EQ(r.Out, expected);
}

TEST_F(Cli, DashReadsAddressesFromStandardInput) {
    // The lines of standard input take the place of the dash, after "a". One ends in CR LF and the
    // other in LF, and neither ending may reach the digest.
    const auto r =
        RunProcess({Vesk, "send", "--port", Port(), "a", "-"}, "abc\r\nmessage digest\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Payload, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(got[1].Payload, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(got[2].Payload, "f96b697d7cb7938d525a2f31aaf161d0");
}

// Args leaves out the program. An argument that is exactly PORT stands for the receiver's port,
// which is not known yet when the table of cases is built. ErrHas need only occur somewhere in
// standard error.
struct TUsageCase {
    std::vector<std::string> Args;
    std::string Input;
    std::string ErrHas;
};

// GoogleTest finds this by argument-dependent lookup and names a case by its arguments instead of
// dumping its bytes.
void PrintTo(const TUsageCase& c, std::ostream* os) {
    for (const auto& a : c.Args) *os << '[' << a << "] ";
}

// Cli already derives from ::testing::Test. TestWithParam would bring in a second Test base, so
// only the parameter interface is added.
class CliRefuses : public Cli, public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(CliRefuses, WithExitCodeTwoAndSendsNothing) {
    std::vector<std::string> argv{Vesk};
    for (const auto& a : GetParam().Args) argv.push_back(a == "PORT" ? Port() : a);
    const auto r = RunProcess(argv, GetParam().Input);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(GetParam().ErrHas), std::string::npos) << r.Err;
    // This holds for the lists whose first address is good too: "a" must not go out before the
    // empty second address is found.
    EXPECT_TRUE(DrainUpToMarker().empty());
}

// Positions count from 1 and include empty lines: "a\n\nb\n" is three addresses with the second
// empty, and the last line break starts no fourth. Blanks alone count as empty, both for an
// address and for the host. A dash with no input at all is another error, as there is no address
// to number.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefuses,
    ::testing::Values(
        TUsageCase{{"send", "--port", "PORT", "a", "  "}, "", "mail address 2 of 2 is empty"},
        TUsageCase{{"send", "--port", "PORT", "-"}, "a\n\nb\n", "mail address 2 of 3 is empty"},
        TUsageCase{{"send", "--host=", "--port", "PORT", "a"}, "", "the host is empty"},
        TUsageCase{{"send", "--host", " \t", "--port", "PORT", "a"}, "", "the host is empty"},
        TUsageCase{{"send", "--port", "PORT"}, "", "ADDRESS is required"},
        TUsageCase{{"send", "--port", "PORT", "-"}, "", "no mail address"},
        TUsageCase{{"send", "--bogus", "a"}, "", "--bogus"},
        TUsageCase{{"frobnicate"}, "", "frobnicate"},
        TUsageCase{{}, "", "A subcommand is required"},
        TUsageCase{{"listen", "--port", "70000"}, "", "--port"},
        TUsageCase{{"listen", "--bind", "not-an-address", "--port", "0"}, "", "not an IPv4"},
        TUsageCase{{"digest", "x", ""}, "", "mail address 2 of 2 is empty"}));

TEST_F(Cli, PortTextIsReadLikeThePortField) {
    // leading spaces and hexadecimal are numbers
    char hex[16];
    // A dollar sign marks hexadecimal: port 50123 would be passed as $C3CB.
    std::snprintf(hex, sizeof hex, "$%X", unsigned(receiver.Port()));
    auto r = RunProcess({Vesk, "send", "--port", hex, "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    r = RunProcess({Vesk, "send", "--port=  " + Port(), "a"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // Both datagrams reaching this receiver shows that both texts were read as its port.
    EXPECT_EQ(DrainUpToMarker().size(), 2u);
}

// The one test that holds the default port, so that what goes there arrives here and nowhere
// else: a port text that is no number sends there with one warning; a digest sends nothing.
TEST(CliDefaultPort, NoNumberSendsThereWithAWarningAndADigestSendsNothing) {
    TReceiver defaultPort(DefaultPort);
    // "-x" is joined to its option so that it is not taken for an option itself. The ten thousand
    // ones are all digits, but a value that far out of range also counts as no number, and the
    // warning must repeat it whole.
    for (const std::string port : {std::string("-x"), std::string(10000, '1')}) {
        const auto r =
            RunProcess({Vesk, "send", "--host", "127.0.0.1", "--port=" + port, "--verbose", "a"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        // The number is written out here and in the next check, so a change of DefaultPort has to
        // be made in both.
        EXPECT_EQ(r.Err,
                  "vesk send: port \"" + port + "\" is not a number; sending to port 44023\n");
        EXPECT_NE(r.Out.find(" 127.0.0.1:44023 "), std::string::npos) << r.Out;
    }
    // Run before the receiver is drained, so a datagram sent by the digest command would show up
    // in the count below.
    const auto digest = RunProcess({Vesk, "digest", "a", "-"}, "abc\n");
    EXPECT_EQ(digest.ExitCode, 0) << digest.Err;
    const auto got = defaultPort.DrainUpToMarker();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 2u);  // the two sends, and nothing of the digest's
    for (const auto& d : *got) EXPECT_EQ(d.Payload, "0cc175b9c0f1b6a831c399e269772661");
}

TEST_F(Cli, FailurePrintsTheBoxTextAndGoesOnWithTheNextAddress) {
    // port 0 fails at the peer read-back; the next address still goes out
    const auto r = RunProcess({Vesk, "send", "--port=0", "a", "b"});
    // A failed send gives 1, while refused arguments give 2.
    EXPECT_EQ(r.ExitCode, 1);
    // The same two lines come twice, once for each address, which shows that the second was tried
    // after the first had failed.
    EXPECT_EQ(r.Err,
              "Socket Error # 10057\nSocket is not connected.\nSocket Error # 10057\nSocket is not "
              "connected.\n");

    // An argument and a line of standard input together; neither fails, so the exit code is 0.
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
    // Plain ASCII, so the digest made in this process matches the program's whatever the locale.
    // It goes in by standard input because Linux does not take a single argument this long.
    const std::string expected = DigestToHexText(DigestOfAnsiText(huge));
    auto r = RunProcess({Vesk, "send", "--port", Port(), "-"}, huge + "\n");
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // No line break at the end this time: the last line counts without one.
    r = RunProcess({Vesk, "digest", "-"}, huge);
    EXPECT_EQ(r.Out, expected + "\n");
    // control characters, bytes that are no UTF-8, right-to-left text, a trailing ideographic space
    const std::vector<std::string> odd = {
        "a\x01"
        "b\x7f"
        "c",
        "a\xED\xA0\x80"
        "b\xFF",
        "\xE2\x80\xAE"
        "مرحبا@مثال.com",
        "you@example.com\xE3\x80\x80"};
    for (const std::string& mail : odd) {
        // Both runs get the same UTF-8 locale, since the character set decides which bytes are
        // digested.
        r = RunProcess({Vesk, "send", "--port", Port(), "--", mail}, "", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        const auto digest = RunProcess({Vesk, "digest", "--", mail}, "", {"LC_ALL=C.UTF-8"});
        // 32 hexadecimal digits and the line break, which the next line cuts off.
        EXPECT_EQ(digest.Out.size(), 33u);
        expectedPayloads.push_back(digest.Out.substr(0, 32));
    }
    const auto got = DrainUpToMarker();
    // The huge address comes first, then one datagram for each odd one; the digest runs add none.
    // That is why the indexes below are shifted by one.
    ASSERT_EQ(got.size(), 1 + odd.size());
    EXPECT_EQ(got[0].Payload, expected);
    for (std::size_t i = 0; i < odd.size(); ++i) EXPECT_EQ(got[i + 1].Payload, expectedPayloads[i]);
    // bytes that are no UTF-8 become U+FFFD, whose UTF-8 is digested
    EXPECT_EQ(expectedPayloads[1],
              DigestToHexText(DigestOfAnsiText("a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                               "b\xEF\xBF\xBD")));
    // the ideographic space is not trimmed
    EXPECT_NE(expectedPayloads[3], "4fca794da0cf08804f99048d3c8b39c1");
}

TEST(CliDigest, PrintsOneTextPerAddress) {
    const auto r = RunProcess({Vesk, "digest", "", "a", "  abc\t", "-"}, "message digest\n");
    EXPECT_EQ(r.ExitCode, 2);  // the empty first address
    // The same list without the empty address, so that address alone accounts for the refusal
    // above.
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
    char dir[] = "/tmp/vesk-latin1.XXXXXX";
    // mkdtemp writes the final name over the X's, so the array must be writable and is copied only
    // afterwards.
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string locales = dir;
    const auto made = RunProcess(
        {"/usr/bin/localedef", "-i", "en_US", "-f", "ISO-8859-1", locales + "/en_US.ISO-8859-1"});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    // glibc looks for locales under LOCPATH, in a directory named like the value of LC_ALL, so
    // this name must match the one localedef was given.
    const auto latin1 = RunProcess({Vesk, "digest", "caf\xE9"}, "",
                                   {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"});
    // Done before the checks, as the run that needed the locale has already ended.
    RunProcess({"/bin/rm", "-rf", locales});
    EXPECT_EQ(latin1.ExitCode, 0) << latin1.Err;
    EXPECT_EQ(latin1.Out, "961f50f6282239d09e48f812c1ca7276\n");  // md5 of the one-byte é
}

TEST(CliHelp, EveryCommandHasHelpAndThereIsAVersion) {
    // The first element spells out its type so that the list's type can be deduced; the braced
    // ones after it convert to it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"send", "--help"},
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
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    EXPECT_EQ(v.Out.rfind("vesk ", 0), 0u) << v.Out;
}

// Here the vesk process is the receiving end, so there is no TReceiver.
class CliListen : public ::testing::Test {
protected:
    // Starts a listener on a port of the system's choosing and gives that port.
    std::uint16_t Start(std::vector<std::string> extra) {
        std::vector<std::string> argv{Vesk, "listen", "--port", "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        listener = std::make_unique<TProcess>(argv);
        // With port 0 the system picks the port, so this line is the only way to learn it. It also
        // means that the listener is ready before a test sends to it.
        const std::string ready = listener->ReadErrLine();
        const auto colon = ready.rfind(':');
        // Not an ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(ready.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << ready;
        return colon == std::string::npos ? 0 : std::uint16_t(std::stoi(ready.substr(colon + 1)));
    }
    // Empty until Start runs, because the arguments differ from test to test.
    std::unique_ptr<TProcess> listener;
};

TEST_F(CliListen, PrintsSourceLengthAndPayloadThenStopsAtTheCount) {
    const std::uint16_t port = Start({"--count", "2"});
    ASSERT_NE(port, 0);
    const auto sent = RunProcess({Vesk, "send", "--port", std::to_string(port), "--verbose", "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    // The verbose line ends in "from port 50123\n". From the last space to the end is 7
    // characters; taking off the space and the line break leaves the 5 digits.
    const std::string localPort =
        sent.Out.substr(sent.Out.rfind(' ') + 1, sent.Out.size() - sent.Out.rfind(' ') - 2);

    // a payload that is not printable text
    const std::string binary("\x00\xff\x10", 3);
    // A plain socket, as vesk send puts only digest text on the wire.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(s, binary.data(), binary.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The system gives an unbound socket its port at the first send, so the port is read after
    // sendto and before the socket is closed.
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&from), &length);
    ::close(s);

    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0);
    // The first sender had exited before the second datagram went out, so the order of the lines
    // is fixed.
    EXPECT_EQ(r.Out, "127.0.0.1:" + localPort +
                         " 32 text 0cc175b9c0f1b6a831c399e269772661\n127.0.0.1:" +
                         std::to_string(ntohs(from.sin_port)) + " 3 hex 00ff10\n");
}

TEST_F(CliListen, InterruptEndsItCleanly) {
    ASSERT_NE(Start({}), 0);
    // Start has read the ready line by now, so the signal meets a listener that is already
    // listening.
    listener->Signal(SIGINT);
    const auto r = listener->Wait();
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "");
}

}  // namespace
}  // namespace vesk
