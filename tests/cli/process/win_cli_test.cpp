// vesk.exe as a process under Windows: digest, send and listen on loopback, and a failure's
// exact line.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ArgumentCases.h"
#include "Process.h"
#include "Receiver.h"
#include "texts/Utf.h"
#include "Totals.h"

namespace {

using vesk::support::RunProcess;
using vesk::support::TProcess;

// Gives the path of vesk.exe in the folder the test program itself runs from, so the tests don't
// depend on the current directory. wchar_t is 16 bits on Windows, which is what lets the cast hand
// the path to the UTF-16 conversion. With no separator in the path, npos + 1 wraps to 0 and the
// bare name is left.
std::string Vesk() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string path = vesk::Utf16ToUtf8(reinterpret_cast<const char16_t*>(self));
    return path.substr(0, path.find_last_of("\\/") + 1) + "vesk.exe";
}

// One digest a line, in the order of the arguments, with nothing before or after them: the whole
// output is compared.
TEST(WinCli, DigestPrintsTheSameTextAsEverywhere) {
    const auto r = RunProcess({Vesk(), "digest", "a", "you@example.com"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "0cc175b9c0f1b6a831c399e269772661\n4fca794da0cf08804f99048d3c8b39c1\n");
}

// Every argument is one address as given, on Windows as everywhere.
TEST(WinCli, EachArgumentIsOneAddressAsGiven) {
    // The "--" ends the options, so a case that begins with a dash is still taken as an address.
    // The list of expected digests serves all three commands below.
    std::vector<std::string> digest{Vesk(), "digest", "--"}, expected;
    for (const auto& c : vesk::support::ArgumentCases()) {
        digest.push_back(c.Argument);
        expected.push_back(vesk::support::DigestTextOf(c.Digested));
    }
    const auto printed = RunProcess(digest);
    EXPECT_EQ(printed.ExitCode, 0) << printed.Err;
    std::vector<std::string> lines;
    std::istringstream out(printed.Out);
    // getline splits at the line feed alone: a carriage return in the output would stay in its
    // line and fail the comparison.
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    EXPECT_EQ(lines, expected);

    // One receiver serves both commands, so what send put there has to be drained before load
    // runs, or its payloads would be counted as load's.
    vesk::support::TReceiver receiver;
    for (const char* command : {"send", "load"}) {
        std::vector<std::string> send{Vesk(), command, "--port", std::to_string(receiver.Port()),
                                      "--"};
        // The first three entries are the program, "digest" and "--"; the addresses after them are
        // reused as they are.
        send.insert(send.end(), digest.begin() + 3, digest.end());
        const auto sent = RunProcess(send);
        EXPECT_EQ(sent.ExitCode, 0) << command << sent.Err;
        const auto got = receiver.DrainUpToMarker();
        ASSERT_TRUE(got);
        std::vector<std::string> payloads;
        for (const auto& d : *got) payloads.push_back(d.Payload);
        EXPECT_EQ(payloads, expected) << command;
    }
}

// A line of standard input is its bytes, a NUL among them, as on every system.
TEST(WinCli, ALineKeepsEveryByteANulIncluded) {
    // The length is given because a string made from the literal alone would stop at the first
    // NUL, leaving just "a". The nine bytes are two lines: a NUL b, ended by CR LF, and NUL c NUL,
    // ended by LF.
    const std::string input("a\0b\r\n\0c\0\n", 9);
    const auto r = RunProcess({Vesk(), "digest", "-"}, input);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // The NUL inside the first line counts towards its digest and the carriage return doesn't. The
    // second line gives the digest of a plain "c": NULs at its ends leave no trace.
    EXPECT_EQ(r.Out, vesk::support::DigestTextOf(std::string("a\0b", 3)) + "\n" +
                         vesk::support::DigestTextOf("c") + "\n");
}

// The address comes by standard input here, and the payload must be the digest that the digest
// command prints for it. The receiver is bound before send starts, so the datagram has a socket to
// wait in until it is read.
TEST(WinCli, SendPutsTheDigestOnALoopbackReceiver) {
    vesk::support::TReceiver receiver;
    const auto r = RunProcess({Vesk(), "send", "--port", std::to_string(receiver.Port()), "-"},
                              "you@example.com\n");
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = receiver.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Payload, "4fca794da0cf08804f99048d3c8b39c1");
}

TEST(WinCli, AFailureIsOneLineNamingItsAddress) {
    // Port 0 is accepted as an option but can't be sent to, so the run fails with status 1, that
    // of a failed send, and not 2, that of a refused command line.
    const auto r = RunProcess({Vesk(), "send", "--port", "0", "you@example.com"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "vesk send: you@example.com: Socket Error # 10057 Socket is not connected.\n");
}

// The same refusals and the same escaped user text as on every system.
TEST(WinCli, RefusesOddNumbersAndEscapesWhatAUserGave) {
    // Common number parsers accept "nan", so it needs a refusal of its own.
    const auto nan = RunProcess({Vesk(), "send", "--rate", "nan", "a"});
    EXPECT_EQ(nan.ExitCode, 2);
    EXPECT_EQ(nan.Err, "vesk send: --rate \"nan\" is not a number\n");
    // The send is made to fail so that the address is echoed. The escape byte comes out as the
    // four characters \x1b and the backslash doubled, so the two can't be confused and no control
    // sequence reaches the terminal.
    const auto odd = RunProcess({Vesk(), "send", "--port", "0", "--", "a\x1b[2J\\"});
    EXPECT_EQ(odd.ExitCode, 1);
    EXPECT_EQ(odd.Err, "vesk send: a\\x1b[2J\\\\: Socket Error # 10057 Socket is not connected.\n");
}

// --count goes round the addresses; --summary leaves out each datagram's object; --no-offload,
// which asks for a packet a datagram, is what Windows does anyway.
TEST(WinCli, LoadGoesRoundItsAddressesAndSummarises) {
    vesk::support::TReceiver receiver;
    const auto r = RunProcess({Vesk(), "load", "--port", std::to_string(receiver.Port()), "--count",
                               "5", "--json", "--summary", "--no-offload", "a", "b"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const auto got = receiver.DrainUpToMarker();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 5u);
    for (std::size_t i = 0; i < got->size(); ++i)
        EXPECT_EQ((*got)[i].Payload, vesk::support::DigestTextOf(i % 2 == 0 ? "a" : "b")) << i;
    // the run's facts, then the totals alone
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 2) << r.Out;
    EXPECT_NE(r.Out.find(",\"sending\":\"sending with one send a datagram\"}\n"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\"ended\":\"count\",\"start_utc\":\""), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("vesk load: 5 sent, 0 failed, 0 refused in "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(", ended by --count; "), std::string::npos) << r.Err;
}

// The system picks the port, and the listener's first line tells it. Reading that line before
// sending also makes sure the socket is bound. The listener ends by itself after one datagram.
TEST(WinCli, ListenPrintsWhatArrives) {
    TProcess listener({Vesk(), "listen", "--port", "0", "--count", "1", "--json"});
    const std::string ready = listener.ReadErrLine();
    ASSERT_EQ(ready.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << ready;
    const std::string port = ready.substr(ready.rfind(':') + 1);
    const auto sent = RunProcess({Vesk(), "send", "--port", port, "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"length\":32,\"encoding\":\"text\",\"payload\":"
                         "\"0cc175b9c0f1b6a831c399e269772661\"}\n"),
              std::string::npos)
        << r.Out;
    // Winsock keeps no drop count; what was left unread is counted
    EXPECT_NE(vesk::support::WithoutStartUtc(r.Out).find(
                  "{\"kind\":\"totals\",\"received\":1,\"dropped\":null,\"unread\":0}\n"),
              std::string::npos)
        << r.Out;
    // The listening line was already taken by ReadErrLine, so only the totals are left here.
    EXPECT_EQ(r.Err, "vesk listen: 1 received, the system's drops unknown, 0 left unread\n");
}

// --summary: the totals alone; --no-offload changes nothing where nothing is coalesced, and
// --sockets nothing where Winsock shares no port.
TEST(WinCli, ListenSummarisesWhatArrives) {
    // The count matches the two datagrams load sends below, so the listener stops without a
    // signal.
    TProcess listener({Vesk(), "listen", "--port", "0", "--count", "2", "--json", "--summary",
                       "--no-offload", "--sockets", "4"});
    const std::string ready = listener.ReadErrLine();
    ASSERT_EQ(ready.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << ready;
    const std::string port = ready.substr(ready.rfind(':') + 1);
    const auto sent = RunProcess({Vesk(), "load", "--port", port, "--count", "2", "a"});
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err;
    const auto r = listener.Wait();
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // the run's facts first: the Windows it ran on, the code page, no coalescing
    std::string out = r.Out;
    // Copied before TakeRunObject takes the facts off the output, which leaves the totals to be
    // compared whole.
    const std::string facts = out.substr(0, out.find('\n') + 1);
    EXPECT_TRUE(vesk::support::TakeRunObject(out)) << r.Out;
    EXPECT_NE(facts.find("\"kernel\":\"Windows "), std::string::npos) << facts;
    EXPECT_NE(facts.find("\"coalescing\":\"off\"}"), std::string::npos) << facts;
    EXPECT_NE(facts.find("\"sockets\":1,"), std::string::npos) << facts;
    EXPECT_EQ(vesk::support::WithoutStartUtc(out),
              "{\"kind\":\"totals\",\"received\":2,\"dropped\":null,\"unread\":0}\n");
    // and its page, made later from what it saved
    const auto folder = std::filesystem::temp_directory_path();
    const std::string saved = (folder / "vesk-listener.json").string(),
                      page = (folder / "vesk-page.html").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before report reads it.
    std::ofstream(saved, std::ios::binary) << r.Out;
    const auto report = RunProcess({Vesk(), "report", "--output", page, saved});
    EXPECT_EQ(report.ExitCode, 0) << report.Err;
    std::ifstream in(page, std::ios::binary);
    const std::string html{std::istreambuf_iterator<char>(in), {}};
    // The brackets on both sides make the figure exactly 2, not a number that merely contains it.
    EXPECT_NE(html.find("data-figure=\"received\">2<"), std::string::npos) << html.substr(0, 500);
    EXPECT_NE(html.find("Windows "), std::string::npos);
    // Windows doesn't delete a file that this stream still holds open.
    in.close();
    std::filesystem::remove(saved);
    std::filesystem::remove(page);
}

// A service's log judged on Windows as everywhere; a capture file is not read there, and says so.
TEST(WinCli, JudgeReadsALogAndSaysItReadsNoCapture) {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string list = (folder / ("vesk-judge-" + id + ".txt")).string(),
                      log = (folder / ("vesk-judge-" + id + ".log")).string();
    std::ofstream(list, std::ios::binary) << "a\r\nb\r\n";
    std::ofstream(log, std::ios::binary)
        << "2027-01-05T10:00:00Z read 0cc175b9c0f1b6a831c399e269772661\r\nservice stopped\r\n";
    const auto r = RunProcess({Vesk(), "judge", "--expect", list, "--log", log});
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    EXPECT_NE(r.Err.find(": 2 lines, 1 digest (1 with a time), 1 without a digest\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("vesk judge: missing: line 2: b; "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("vesk judge: expected 2, received 1, distinct 1, missing 1, "),
              std::string::npos)
        << r.Err;
    const auto capture = RunProcess({Vesk(), "judge", "--expect", list, "--capture", log});
    EXPECT_EQ(capture.ExitCode, 1);
    EXPECT_NE(capture.Err.find("this build reads no capture files; judge the service's log with "
                               "--log\n"),
              std::string::npos)
        << capture.Err;
    std::filesystem::remove(list);
    std::filesystem::remove(log);
}

}  // namespace
