// vesk when things go wrong around it: closed descriptors, lost output, signals, unreadable
// input. Whatever the fault, its exit code and its lines say what happened, and a loopback
// receiver gets digests and nothing else.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "LoopbackAddress.h"
#include "md5ansi/md5ansi.h"
#include "Process.h"
#include "Receiver.h"
#include "Sanitizers.h"
#include "TempFolder.h"
#include "Totals.h"
#include "TestNames.h"

namespace vesk {
namespace {

using support::FileText;
using support::TProcess;
using support::TReceiver;

const std::string Vesk = VESK_CLI_PATH;

std::string Md5(const std::string& text) { return DigestToHexText(DigestOfAnsiText(text)); }

// The environment a fault runs in: the program, the receiver's port, and the scripted lookups
// preloaded beside whatever the test itself runs with (the loopback guard).
std::vector<std::string> Environment(std::uint16_t port, std::vector<std::string> extra = {}) {
    const char* preloaded = std::getenv("LD_PRELOAD");
    extra.push_back("VESK=" + Vesk);
    extra.push_back("PORT=" + std::to_string(port));
    extra.push_back(std::string("LD_PRELOAD=") + (preloaded ? preloaded + std::string(" ") : "") +
                    VESK_LOOKUP_SHIM);
    return extra;
}

// Until what(pid) holds, for ten seconds at the most.
template <typename Check>
bool Until(Check what) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!what()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string ProcFile(long pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The state letter in /proc/PID/stat: R, S, T, ...
char StateOf(long pid) {
    const std::string stat = ProcFile(pid, "stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Whether it sleeps in a write to standard output that cannot go on.
bool BlockedWritingOut(long pid) {
    return StateOf(pid) == 'S' && ProcFile(pid, "syscall").rfind("1 0x1 ", 0) == 0;
}

// The same, or waiting in ppoll for room there, as a report of what was counted waits.
bool WaitingToWriteOut(long pid) {
    const std::string call = ProcFile(pid, "syscall");
    return BlockedWritingOut(pid) ||
           (StateOf(pid) == 'S' && call.rfind(std::to_string(SYS_ppoll) + " ", 0) == 0);
}

// count datagrams to a listener, one digest each, segments of them to a send (cut by the
// kernel's segmentation offload when more than one); gives how many the kernel took.
// From one socket, or from sources of them by turns (a listener on many sockets spreads them).
int Feed(std::uint16_t port, int count, int segments = 1, int sources = 1) {
    sockaddr_in to = support::LoopbackAddress(port);
    const std::string payload = Md5("a");
    std::vector<int> sockets;
    for (int i = 0; i < sources; ++i) sockets.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
    const auto closeAll = [&] {
        for (const int s : sockets) ::close(s);
    };
    int taken = 0;
    if (segments > 1) {
        const int size = int(payload.size());
        std::string buffer;
        for (int i = 0; i < segments; ++i) buffer += payload;
        for (const int s : sockets) {
            if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
                ::setsockopt(s, SOL_UDP, UDP_SEGMENT, &size, sizeof size) != 0) {
                ADD_FAILURE() << "no segmentation offload: " << std::strerror(errno);
                closeAll();
                return 0;
            }
        }
        for (int left = count, turn = 0; left > 0; left -= segments, ++turn) {
            const ssize_t n = ::send(sockets[std::size_t(turn % sources)], buffer.data(),
                                     std::size_t(std::min(left, segments) * size), 0);
            if (n > 0) taken += int(n / size);
        }
        closeAll();
        return taken;
    }
    for (int i = 0; i < count; ++i)
        taken += ::sendto(sockets[std::size_t(i % sources)], payload.data(), payload.size(), 0,
                          reinterpret_cast<sockaddr*>(&to), sizeof to) == ssize_t(payload.size());
    closeAll();
    return taken;
}

std::uint16_t ListeningPort(TProcess& listener) {
    const std::string ready = listener.ReadErrLine();
    EXPECT_EQ(ready.rfind("vesk listen: listening on 127.0.0.1:", 0), 0u) << ready;
    const auto colon = ready.rfind(':');
    return colon == std::string::npos ? 0 : std::uint16_t(std::stoi(ready.substr(colon + 1)));
}

// Dropped: datagrams, or where the system counted coalesced buffers, -1 and DroppedBuffers.
struct TListenTotals {
    long long Received = -1, Dropped = -1, DroppedBuffers = 0, Unread = -1;
};

// The last line of a listener's standard error, read back.
TListenTotals ListenTotalsOf(const std::string& err) {
    static const std::regex line(
        "vesk listen: ([0-9]+) received, (?:([0-9]+) dropped by the system|([0-9]+) coalesced "
        "buffers dropped by the system \\(of one datagram or more each\\)), ([0-9]+) left "
        "unread(?:, [0-9]+ not logged)?\n");
    std::smatch m;
    if (!std::regex_search(err, m, line)) return {};
    if (m[3].matched) return {std::stoll(m[1]), -1, std::stoll(m[3]), std::stoll(m[4])};
    return {std::stoll(m[1]), std::stoll(m[2]), 0, std::stoll(m[4])};
}

// The line an interrupted send ends with: how many went and how many failed; -1 when none.
long long SentOf(std::string err) { return support::TakeTotals(err, "vesk send").Sent; }

// How a listener is fed before it ends.
enum class TFeed {
    None,
    Queued,          // while it is stopped, then it goes on
    QueuedThenInt,   // the same, then SIGINT
    StalledThenTerm  // until its standard output, never read, has filled; then SIGTERM
};

// A fault's row; what it does not name is empty (and the exit code 0).
struct TFault {
    const char* Name = "";
    std::string Script{};  // bash, with $VESK and $PORT (the receiver's)
    std::string Input{};
    std::vector<std::string> Env{};
    int ExitCode = 0;
    // all of standard error (after a listener's first line) and of standard output; after "~"
    // a pattern that each of their lines matches
    std::string Err{};
    std::string Out{};
    std::vector<std::string> Received{};  // exactly these payloads; {"*"}: digests, at least one
    TFeed Feed = TFeed::None;
    int Datagrams = 0;  // fed to a listener
    int Segments = 1;   // to a send, cut by the kernel
    int Sources = 1;    // the sockets they are fed from
};

void PrintTo(const TFault& f, std::ostream* os) { *os << f.Name; }

// The totals' time and rate, which no two runs share, as " in T s" and "seconds":T,"rate":R,
// and no clock time; the bits a second, which follow from the rate, left out.
std::string WithoutTimes(const std::string& text) {
    static const std::regex bits(
        "; [0-9.]+ [KMGT]?bit/s on the wire, [0-9.]+ [KMGT]?bit/s of payload");
    static const std::regex line(" in [0-9]+\\.[0-9]{2} s \\([0-9.,]+ a second\\)");
    static const std::regex object("\"seconds\":[0-9.]+,\"rate\":[0-9.]+");
    return std::regex_replace(
        std::regex_replace(
            std::regex_replace(support::WithoutStartUtc(support::WithoutRunObject(text)), bits, ""),
            line, " in T s"),
        object, "\"seconds\":T,\"rate\":R");
}

// expected: the text itself, or after "~" a pattern that each of its lines matches; either
// with the totals' times as WithoutTimes writes them
void ExpectText(const std::string& given, const std::string& expected, const char* stream) {
    const std::string actual = WithoutTimes(given);
    if (expected.empty() || expected[0] != '~') {
        EXPECT_EQ(actual, expected) << stream;
        return;
    }
    const std::regex line(expected.substr(1));
    EXPECT_FALSE(actual.empty()) << stream;
    std::size_t lines = 0;
    for (std::size_t at = 0, end; at < actual.size() && lines < 100000; at = end + 1, ++lines) {
        end = actual.find('\n', at);
        ASSERT_NE(end, std::string::npos) << stream << "unfinished line: " << actual.substr(at);
        ASSERT_TRUE(std::regex_match(actual.substr(at, end - at), line))
            << stream << actual.substr(at, end - at);
    }
}

class Faults : public ::testing::TestWithParam<TFault> {
protected:
    TReceiver receiver;
};

TEST_P(Faults, LeaveAReportThatHolds) {
    const TFault& f = GetParam();
    TProcess p({"/bin/bash", "-c", f.Script}, Environment(receiver.Port(), f.Env));
    p.WriteStdin(f.Input);
    int fed = 0;
    if (f.Feed != TFeed::None) {
        const std::uint16_t port = ListeningPort(p);
        ASSERT_NE(port, 0);
        if (f.Feed == TFeed::StalledThenTerm) {
            fed = Feed(port, f.Datagrams, 1, f.Sources);
            ASSERT_TRUE(Until([&] { return BlockedWritingOut(p.Pid()); }));
            p.Signal(SIGTERM);
        } else {
            p.Signal(SIGSTOP);
            ASSERT_TRUE(Until([&] { return StateOf(p.Pid()) == 'T'; }));
            fed = Feed(port, f.Datagrams, f.Segments, f.Sources);
            p.Signal(SIGCONT);
            if (f.Feed == TFeed::QueuedThenInt) p.Signal(SIGINT);
        }
    }
    const auto r = p.Wait();
    EXPECT_EQ(r.ExitCode, f.ExitCode) << r.Err;
    ExpectText(r.Err, f.Err, "standard error: ");
    ExpectText(r.Out, f.Out, "standard output: ");
    if (f.Feed != TFeed::None) {
        // what the kernel took for the socket is all accounted for
        const TListenTotals t = ListenTotalsOf(r.Err);
        ASSERT_GE(t.Received, 0) << r.Err;
        if (t.Dropped >= 0) {
            EXPECT_EQ(t.Received + t.Dropped + t.Unread, fed) << r.Err;
        } else {
            // a dropped coalesced buffer held from one datagram to as many as a send was cut into
            EXPECT_LE(t.Received + t.DroppedBuffers + t.Unread, fed) << r.Err;
            EXPECT_GE(t.Received + t.DroppedBuffers * f.Segments + t.Unread, fed) << r.Err;
        }
        // and the JSON totals, where there are any, are the same figures
        const auto last = r.Out.rfind("{\"kind\":\"totals\",\"received\":");
        if (last != std::string::npos) {
            const std::string dropped =
                t.Dropped >= 0 ? std::to_string(t.Dropped)
                               : "null,\"dropped_buffers\":" + std::to_string(t.DroppedBuffers);
            EXPECT_EQ(support::WithoutStartUtc(r.Out.substr(last)),
                      "{\"kind\":\"totals\",\"received\":" + std::to_string(t.Received) +
                          ",\"dropped\":" + dropped + ",\"unread\":" + std::to_string(t.Unread) +
                          "}\n");
        }
    }
    const auto got = receiver.DrainUpToMarker();
    ASSERT_TRUE(got);
    if (f.Received == std::vector<std::string>{"*"}) {
        EXPECT_FALSE(got->empty());
        for (const auto& d : *got)
            EXPECT_TRUE(std::regex_match(d.Payload, std::regex("[0-9a-f]{32}")));
    } else {
        std::vector<std::string> payloads;
        for (const auto& d : *got) payloads.push_back(d.Payload);
        EXPECT_EQ(payloads, f.Received);
    }
}

const std::string UnreadableLine =
    ": not valid text in the locale's character set (UTF-8); nothing was sent\n";
const std::string LookupFailed =
    "~\\{\"address\":\"a@example.com\",\"ok\":false,\"digest\":\"[0-9a-f]{32}\",\"host\":"
    "\"vesk-once.test\",\"port\":[0-9]+,\"kind\":\"EIdSocketError\",\"error\":11002,.*\\}";
const char* const Progress =
    "vesk send: [0-9]+ sent, [0-9]+ failed, [0-9,]+ a second(, [0-9]+% of [0-9]+, [0-9]+ s left)?";
const char* const Verbose = "[0-9a-f]{32} 127\\.0\\.0\\.1:[0-9]+ from port [0-9]+";
const std::string FullDisk = "vesk: write error: No space left on device\n";
std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        // a lookup that fails after connect leaves the socket open while the failure is told
        TFault{.Name = "closed 2",
               .Script = "exec \"$VESK\" send --json --host vesk-once.test --port \"$PORT\" "
                         "a@example.com 2>&-",
               .ExitCode = 1,
               .Out = LookupFailed},
        TFault{
            .Name = "closed 1 and 2",
            .Script =
                "exec \"$VESK\" send --json --host vesk-once.test --port \"$PORT\" a@example.com "
                ">&- 2>&-",
            .ExitCode = 1},
        TFault{
            .Name = "closed 0, 1 and 2",
            .Script = "exec \"$VESK\" send --verbose --port \"$PORT\" a@example.com b <&- >&- 2>&-",
            .ExitCode = 0,
            .Received = {Md5("a@example.com"), Md5("b")}},
        TFault{.Name = "digest to a full disk",
               .Script = "exec \"$VESK\" digest a@example.com >/dev/full",
               .ExitCode = 1,
               .Err = FullDisk},
        TFault{.Name = "help to a full disk",
               .Script = "exec \"$VESK\" --help >/dev/full",
               .ExitCode = 1,
               .Err = FullDisk},
        // the run's facts come first and could not be written: nothing is sent, and the
        // totals say so
        TFault{.Name = "send to a full disk",
               .Script = "exec \"$VESK\" send --json --port \"$PORT\" a >/dev/full",
               .ExitCode = 1,
               .Err = FullDisk + "vesk send: 0 sent, 0 failed, 0 refused in T s\n"},
        // the datagram went; its report did not, and that is a failure; the totals still say
        // what was sent, and that its report was not written
        TFault{.Name = "send verbose to a full disk",
               .Script = "exec \"$VESK\" send --verbose --port \"$PORT\" a >/dev/full",
               .ExitCode = 1,
               .Err = FullDisk + "vesk send: 1 sent, 0 failed, 0 refused in T s, 1 not logged\n",
               .Received = {Md5("a")}},
        TFault{.Name = "load to a full disk",
               // without the line that says how it sends, which is the system's to choose
               .Script = "e=$(\"$VESK\" load --verbose --port \"$PORT\" a 2>&1 >/dev/full); s=$?; "
                         "printf '%s\\n' \"$e\" | grep -v '^vesk load: sending with ' >&2; exit $s",
               .ExitCode = 1,
               .Err = FullDisk + "vesk load: 1 sent, 0 failed, 0 refused in T s, 1 not logged\n",
               .Received = {Md5("a")}},
        TFault{.Name = "listen to a full disk",
               .Script = "exec \"$VESK\" listen --port 0 --count 3 >/dev/full",
               .ExitCode = 1,
               .Err = "~vesk: write error: No space left on device|"
                      "vesk listen: 3 received, 0 dropped by the system, [0-9]+ left unread, 3 not "
                      "logged",
               .Feed = TFeed::Queued,
               .Datagrams = 3},
        TFault{
            .Name = "a closed pipe, SIGPIPE ignored",
            .Script =
                "trap '' PIPE; \"$VESK\" send --verbose --port \"$PORT\" - | head -n 1 >/dev/null; "
                "exit \"${PIPESTATUS[0]}\"",
            .Input = Lines(20000, "a"),
            .ExitCode = 1,
            .Err =
                "~vesk: write error: Broken pipe|vesk send: [0-9]+ sent, 0 failed, 0 refused in T "
                "s, 1 not "
                "logged",
            .Received = {"*"}},
        TFault{
            .Name = "a closed pipe, SIGPIPE as it comes",
            .Script =
                "env --default-signal=PIPE \"$VESK\" send --verbose --port \"$PORT\" - | head -n 1 "
                ">/dev/null; "
                "exit \"${PIPESTATUS[0]}\"",
            .Input = Lines(20000, "a"),
            .ExitCode = 128 + SIGPIPE,
            .Received = {"*"}},
        TFault{.Name = "a stalled reader, then SIGTERM",
               .Script = "exec \"$VESK\" listen --port 0",
               .ExitCode = 128 + SIGTERM,
               .Err = "~vesk listen: [0-9]+ received, 0 dropped by the system, [0-9]+ left unread",
               .Out = "~127\\.0\\.0\\.1:[0-9]+ 32 text [0-9a-f]{32}",
               .Feed = TFeed::StalledThenTerm,
               .Datagrams = 5000},
        TFault{
            .Name = "a flood while stopped, then SIGINT",
            .Script = "exec \"$VESK\" listen --port 0 --json",
            .ExitCode = 128 + SIGINT,
            .Err = "~vesk listen: [0-9]+ received, [1-9][0-9]* (coalesced buffers )?dropped by the "
                   "system( \\(of one datagram or more each\\))?, [0-9]+ left unread",
            .Out = "~\\{\"source\":\"127\\.0\\.0\\.1\",.*\\}|"
                   "\\{\"kind\":\"totals\",\"received\":[0-9]+,\"dropped\":([1-9][0-9]*|null,"
                   "\"dropped_buffers\":[1-9][0-9]*),\"unread\":[0-9]+\\}",
            .Feed = TFeed::QueuedThenInt,
            .Datagrams = 60000},
        // many sockets: what their threads took and the run did not is unread, as is what
        // the system still holds for each
        TFault{.Name = "many sources on four sockets, stopped at the count",
               .Script = "exec \"$VESK\" listen --port 0 --sockets 4 --count 3",
               .Err = "~vesk listen: 3 received, 0 dropped by the system, 37 left unread",
               .Out = "~127\\.0\\.0\\.1:[0-9]+ 32 text [0-9a-f]{32}",
               .Feed = TFeed::Queued,
               .Datagrams = 40,
               .Sources = 8},
        TFault{.Name = "a stalled reader of four sockets, then SIGTERM",
               .Script = "exec \"$VESK\" listen --port 0 --sockets 4",
               .ExitCode = 128 + SIGTERM,
               .Err = "~vesk listen: [0-9]+ received, 0 dropped by the system, [0-9]+ left unread",
               .Out = "~127\\.0\\.0\\.1:[0-9]+ 32 text [0-9a-f]{32}",
               .Feed = TFeed::StalledThenTerm,
               .Datagrams = 5000,
               .Sources = 8},
        TFault{
            .Name = "a segmented flood into four sockets while stopped, then SIGINT",
            .Script = "exec \"$VESK\" listen --port 0 --sockets 4 --json",
            .ExitCode = 128 + SIGINT,
            .Err = "~vesk listen: [0-9]+ received, 0 dropped by the system, [0-9]+ left unread",
            .Out = "~\\{\"source\":\"127\\.0\\.0\\.1\",.*\"length\":32,.*\\}|"
                   "\\{\"kind\":\"totals\",\"received\":[0-9]+,\"dropped\":0,\"unread\":[0-9]+\\}",
            .Feed = TFeed::QueuedThenInt,
            .Datagrams = 20000,
            .Segments = 64,
            .Sources = 8},
        // a segmented stream: what the socket holds unread is counted in datagrams
        TFault{
            .Name = "a segmented flood while stopped, then SIGINT",
            .Script = "exec \"$VESK\" listen --port 0 --json",
            .ExitCode = 128 + SIGINT,
            .Err = "~vesk listen: [0-9]+ received, 0 dropped by the system, [0-9]+ left unread",
            .Out = "~\\{\"source\":\"127\\.0\\.0\\.1\",.*\"length\":32,.*\\}|"
                   "\\{\"kind\":\"totals\",\"received\":[0-9]+,\"dropped\":0,\"unread\":[0-9]+\\}",
            .Feed = TFeed::QueuedThenInt,
            .Datagrams = 20000,
            .Segments = 64},
        // past the socket's room: the system counts the coalesced buffers it dropped, and says so
        TFault{
            .Name = "a segmented flood past the socket's room, then SIGINT",
            .Script = "exec \"$VESK\" listen --port 0 --json",
            .ExitCode = 128 + SIGINT,
            .Err = "~vesk listen: [0-9]+ received, [1-9][0-9]* coalesced buffers dropped by the "
                   "system "
                   "\\(of one datagram or more each\\), [0-9]+ left unread",
            .Out =
                "~\\{\"source\":\"127\\.0\\.0\\.1\",.*\"length\":32,.*\\}|"
                "\\{\"kind\":\"totals\",\"received\":[0-9]+,\"dropped\":null,\"dropped_buffers\":"
                "[1-9][0-9]*,\"unread\":[0-9]+\\}",
            .Feed = TFeed::QueuedThenInt,
            .Datagrams = 1000000,
            .Segments = 64},
        TFault{.Name = "invalid bytes on standard input",
               .Script = "exec \"$VESK\" send --port \"$PORT\" -",
               .Input = "caf\xe9@x\ncaf\xe8@x\nb@x\n",
               .Env = {"LC_ALL=C.UTF-8"},
               .ExitCode = 1,
               .Err = "vesk send: line 1" + UnreadableLine + "vesk send: line 2" + UnreadableLine +
                      "vesk send: 1 sent, 0 failed, 2 refused in T s\n",
               .Received = {Md5("b@x")}},
        TFault{
            .Name = "invalid bytes in an argument",
            .Script = "exec \"$VESK\" digest a $'caf\\xe9' b",
            .Env = {"LC_ALL=C.UTF-8"},
            .ExitCode = 1,
            .Err =
                "vesk digest: argument 2: not valid text in the locale's character set (UTF-8)\n",
            .Out = Md5("a") + "\n\n" + Md5("b") + "\n"},
        TFault{.Name = "a byte order mark before the first line",
               .Script = "exec \"$VESK\" digest -",
               .Input = "\xEF\xBB\xBF"
                        "a\n\xEF\xBB\xBF"
                        "b\n",
               .Env = {"LC_ALL=C.UTF-8"},
               .ExitCode = 0,
               .Out = Md5("a") + "\n" +
                      Md5("\xEF\xBB\xBF"
                          "b") +
                      "\n"},
        // the addresses after "-" are still sent, and the failure is counted
        TFault{.Name = "unreadable standard input",
               .Script = "exec \"$VESK\" send --port \"$PORT\" a - b </",
               .ExitCode = 1,
               .Err = "vesk send: standard input: Is a directory\n"
                      "vesk send: 2 sent, 0 failed, 1 refused in T s\n",
               .Received = {Md5("a"), Md5("b")}},
        TFault{.Name = "unreadable standard input, for load",
               .Script = "exec \"$VESK\" load --port \"$PORT\" a - b </",
               .ExitCode = 1,
               .Err = "vesk load: standard input: Is a directory\n"
                      "vesk load: 2 sent, 0 failed, 1 refused in T s\n",
               .Received = {Md5("a"), Md5("b")}},
        // the one address beside it does not make the run one datagram asked for
        TFault{.Name = "unreadable standard input beside one address",
               .Script = "exec \"$VESK\" send --port \"$PORT\" - a </",
               .ExitCode = 1,
               .Err = "vesk send: standard input: Is a directory\n"
                      "vesk send: 1 sent, 0 failed, 1 refused in T s\n",
               .Received = {Md5("a")}},
        TFault{.Name = "unreadable standard input, for digest",
               .Script = "exec \"$VESK\" digest a - b </",
               .ExitCode = 1,
               .Err = "vesk digest: standard input: Is a directory\n",
               .Out = Md5("a") + "\n" + Md5("b") + "\n"},
        // standard input that a parent set not to block, fed slowly: every line is read
        TFault{.Name = "a non-blocking standard input",
               .Script = "for l in a b c; do echo $l; sleep 0.2; done | { python3 -c 'import os; "
                         "os.set_blocking(0, False)'; exec \"$VESK\" send --port \"$PORT\" -; }",
               .ExitCode = 0,
               .Err = "vesk send: 3 sent, 0 failed, 0 refused in T s\n",
               .Received = {Md5("a"), Md5("b"), Md5("c")}},
        // a line that would be shown reordered is shown as it is held
        TFault{.Name = "a right-to-left override in an address",
               .Script = "exec \"$VESK\" send --port 0 -- $'moc.elpmaxe@\\u202euoy'",
               .ExitCode = 1,
               .Err = "vesk send: moc.elpmaxe@\\u{202e}uoy: Socket Error # 10057 Socket is not "
                      "connected.\n"},
        TFault{.Name = "control characters in an address",
               .Script = "exec \"$VESK\" send --port 0 -- $'a\\e[2J\\\\b'",
               .ExitCode = 1,
               .Err = "vesk send: a\\x1b[2J\\\\b: Socket Error # 10057 Socket is not connected.\n"},
        // on a terminal the progress line is cleared before any other line takes its place
        TFault{.Name = "a terminal for both streams",
               .Script =
                   "script -qec \"\\\"$VESK\\\" send --verbose --port $PORT --rate 10000 --repeat "
                   "15000 a\" /dev/null",
               .ExitCode = 0,
               .Out = "~((\r\x1b\\[K" + std::string(Progress) + ")*\r\x1b\\[K)?" + Verbose +
                      "\r|(\r\x1b\\[K" + Progress + ")+\r|(\r\x1b\\[K" + Progress +
                      ")*(\r\x1b\\[K)?vesk send: 15000 sent, 0 failed, 0 "
                      "refused in T s, asked 10,000 a second\r",
               .Received = {"*"}},
        TFault{
            .Name = "a port beyond 65535",
            .Script = "exec \"$VESK\" send --port $((PORT + 65536)) a",
            .ExitCode = 0,
            .Err =
                "~vesk send: port [0-9]+ is outside 0 to 65535; sending to [0-9]+, as the window "
                "does",
            .Received = {Md5("a")}}),
    vesk::support::TValueName());

// A signal at any moment of a run, in a lookup, a pause, a write to a reader that has stopped
// reading, or a read of standard input: the run ends at once with 128 + the signal's number and
// its totals, and what it says went is what arrived.
TEST(FaultsAtRandom, ASignalAtAnyMomentEndsSendWithTotalsThatHold) {
    TReceiver receiver;
    const std::string port = std::to_string(receiver.Port());
    const std::vector<std::vector<std::string>> runs = {
        {Vesk, "send", "--verbose", "--host", "vesk-slow.test", "--port", port, "--repeat", "9999",
         "a"},
        {Vesk, "send", "--verbose", "--port", port, "--rate", "4000", "--repeat", "999999999", "a"},
        {Vesk, "send", "--json", "--port", port, "--repeat", "999999999", "a"},
        {Vesk, "send", "--verbose", "--port", port, "-"},
    };
    std::mt19937 random(20261216);
    for (int i = 0; i < 240; ++i) {
        const auto& argv = runs[std::size_t(i) % runs.size()];
        const int signal = i % 2 ? SIGTERM : SIGINT;
        TProcess sender(argv, Environment(receiver.Port()));
        if (argv.back() == "-") sender.WriteStdin("a\n");
        ASSERT_TRUE(receiver.Receive()) << "run " << i << " sent nothing";
        if (argv.back() == "-") sender.WriteStdin("b\nc\n");
        // the moment is chosen, not waited for
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        sender.Signal(signal);
        const auto r = sender.Wait();
        EXPECT_EQ(r.ExitCode, 128 + signal) << "run " << i << ": " << r.Err;
        const auto got = receiver.DrainUpToMarker();
        ASSERT_TRUE(got);
        EXPECT_EQ(SentOf(r.Err), long(got->size()) + 1) << "run " << i << ": " << r.Err;
    }
}

TEST(FaultsAtRandom, ASignalAtAnyMomentEndsListenWithTotalsThatAddUp) {
    std::mt19937 random(20261217);
    for (int i = 0; i < 120; ++i) {
        const int signal = i % 2 ? SIGTERM : SIGINT;
        std::vector<std::string> argv{Vesk, "listen", "--port", "0"};
        if (i % 3 == 0) argv.push_back("--json");
        TProcess listener(argv);
        const std::uint16_t port = ListeningPort(listener);
        ASSERT_NE(port, 0);
        const int fed = Feed(port, int(random() % 4000));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        listener.Signal(signal);
        const auto r = listener.Wait();
        EXPECT_EQ(r.ExitCode, 128 + signal) << "run " << i << ": " << r.Err;
        const TListenTotals t = ListenTotalsOf(r.Err);
        ASSERT_GE(t.Received, 0) << "run " << i << ": " << r.Err;
        // a datagram at a time, which loopback never coalesces: a dropped buffer is one
        const long long dropped = t.Dropped >= 0 ? t.Dropped : t.DroppedBuffers;
        EXPECT_EQ(t.Received + dropped + t.Unread, fed) << "run " << i << ": " << r.Err;
    }
}

// A listener whose reader has stopped reading: after one signal it gives the reader a moment and
// then ends as a second signal ends it; either way its totals count what was written exactly,
// each line that is on standard output logged and every other one not.
class StalledReader : public ::testing::TestWithParam<int> {};

TEST_P(StalledReader, IsGivenAMomentAndTheTotalsCountWhatWasWritten) {
    const int signals = GetParam();
    for (const char* format : {"--verbose", "--json"}) {
        TProcess listener({Vesk, "listen", "--port", "0", format});
        const std::uint16_t port = ListeningPort(listener);
        ASSERT_NE(port, 0);
        const int fed = Feed(port, 20000);
        ASSERT_TRUE(Until([&] { return BlockedWritingOut(listener.Pid()); }));
        // two of one kind may come as one: the second is another
        listener.Signal(SIGTERM);
        if (signals == 2) listener.Signal(SIGINT);
        // standard output is not read until the listener has said its totals
        std::string err, line;
        while (!(line = listener.ReadErrLine(20000)).empty()) {
            err += line + "\n";
            if (line.find(" left unread") != std::string::npos) break;
        }
        ASSERT_NE(err.find(" left unread"), std::string::npos) << format << ": " << err;
        const auto r = listener.Wait();
        // the status is the first signal's, and two pending at once come lowest first
        EXPECT_TRUE(r.ExitCode == 128 + SIGTERM || (signals == 2 && r.ExitCode == 128 + SIGINT))
            << r.ExitCode << ": " << err << r.Err;
        const TListenTotals t = ListenTotalsOf(err);
        ASSERT_GT(t.Received, 0) << err;
        EXPECT_EQ(t.Received + t.Dropped + t.Unread, fed) << err;
        std::smatch m;
        const std::regex notLogged(", ([0-9]+) not logged\n");
        const long long unlogged = std::regex_search(err, m, notLogged) ? std::stoll(m[1]) : 0;
        EXPECT_GT(unlogged, 0) << err;
        long long lines = std::count(r.Out.begin(), r.Out.end(), '\n');
        // the facts and the totals' objects are no datagram's; a totals object cut off is none
        if (std::string(format) == "--json")
            lines -= 1 + (r.Out.find("\"kind\":\"totals\"") != std::string::npos);
        EXPECT_EQ(lines, t.Received - unlogged) << format << ": " << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledReader, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return row.param == 1 ? std::string("OneSignal")
                                                   : std::string("TwoSignals");
                         });

// send --json and load --json ended by a signal while their reader takes nothing: the totals'
// object cannot follow the objects on standard output, and standard error says it is not there,
// so that a sum over many runs' objects knows one is missing.
TEST(StalledReaderOfASender, IsToldTheTotalsObjectIsNotThere) {
    for (const char* command : {"send", "load"}) {
        TReceiver receiver;
        TProcess sender({Vesk, command, "--json", "--port", std::to_string(receiver.Port()), "-"});
        sender.WriteStdin(Lines(20000, "a"));
        ASSERT_TRUE(Until([&] { return WaitingToWriteOut(sender.Pid()); })) << command;
        sender.Signal(SIGTERM);
        std::string err, line;
        while (!(line = sender.ReadErrLine(20000)).empty()) {
            err += line + "\n";
            if (line.find("not on standard output") != std::string::npos) break;
        }
        const auto r = sender.Wait();
        EXPECT_EQ(r.ExitCode, 128 + SIGTERM) << command;
        EXPECT_NE(err.find("vesk " + std::string(command) +
                           ": the totals' object is not on standard output, which took no more\n"),
                  std::string::npos)
            << command << ": " << err;
        EXPECT_EQ(r.Out.find("\"kind\":\"totals\""), std::string::npos) << command;
    }
}

// A signal at any moment of send --json and load --json, writing to a file or to a pipe that
// is never read: every datagram the totals count has its object on standard output, or is
// counted as not logged, which only a reader that stopped reading leaves; and a listener took
// in (received, dropped, left unread) exactly what the totals say was sent.
TEST(FaultsAtRandom, ASignalAtAnyMomentLeavesALogThatMatchesItsTotals) {
    const support::TTempFolder folder;
    std::mt19937 random(20261218);
    for (int i = 0; i < 200; ++i) {
        const std::string heard = folder.Path() + "/heard", logged = folder.Path() + "/logged";
        // the witness counts each datagram it drops: a coalescing socket's system counts
        // buffers
        const char* preloaded = std::getenv("LD_PRELOAD");
        TProcess listener(
            {"/bin/sh", "-c", "exec \"$VESK\" listen --port 0 >\"$OUT\""},
            {"VESK=" + Vesk, "OUT=" + heard, "VESK_OFFLOAD=no-coalesce",
             std::string("LD_PRELOAD=") + (preloaded ? preloaded + std::string(" ") : "") +
                 VESK_OFFLOAD_SHIM});
        const std::uint16_t port = ListeningPort(listener);
        ASSERT_NE(port, 0);
        const bool load = i % 2 == 1, toFile = i % 4 >= 2;
        const std::string command = load ? "vesk load" : "vesk send";
        std::string run = std::string("\"$VESK\" ") + (load ? "load" : "send") + " --json --port " +
                          std::to_string(port) + " --repeat 1000000000000" +
                          (i % 8 >= 4 ? (load ? " --rate 200000" : " --rate 4000") : "") + " a";
        if (toFile) run += " >\"$OUT\"";
        TProcess sender({"/bin/sh", "-c", "exec " + run}, {"VESK=" + Vesk, "OUT=" + logged});
        // a run that no machine ends by itself, however fast it sends and however late the
        // signal comes; its handlers are set once it has sent; the moment after is chosen, not
        // waited for
        ASSERT_TRUE(Until([&] { return !FileText(heard).empty(); })) << "run " << i;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        const int signal = i % 3 ? SIGTERM : SIGINT;
        sender.Signal(signal);
        const auto r = sender.Wait();
        const std::string where = "run " + std::to_string(i) + " (" + run + "): ";
        EXPECT_EQ(r.ExitCode, 128 + signal) << where << r.Err;
        std::string err = r.Err;
        // where the stream took no more, the totals' line is followed by one that says so
        const std::string lost =
            command + ": the totals' object is not on standard output, which took no more\n";
        const bool saidLost = err.ends_with(lost);
        if (saidLost) err.resize(err.size() - lost.size());
        const support::TTotals t = support::TakeTotals(err, command);
        ASSERT_GE(t.Sent, 1) << where << r.Err;
        EXPECT_EQ(t.Failed, 0) << where << r.Err;
        // the run's facts first, written before any datagram
        std::string log = toFile ? FileText(logged) : r.Out;
        EXPECT_TRUE(support::TakeRunObject(log)) << where << log.substr(0, 200);
        // the totals' object ends it, with the same figures, when the stream still took it
        const auto object = support::TakeTotalsObject(log);
        if (object.Found) {
            EXPECT_EQ(object.Sent, t.Sent) << where << r.Err;
            EXPECT_EQ(object.Unlogged, t.Unlogged) << where << r.Err;
        }
        EXPECT_EQ(saidLost, !object.Found) << where << r.Err;
        const long long objects = std::count(log.begin(), log.end(), '\n');
        EXPECT_EQ(objects + t.Unlogged, t.Sent) << where << r.Err;
        if (toFile) {
            EXPECT_EQ(t.Unlogged, 0) << where << r.Err;
        }
        listener.Signal(SIGINT);
        const TListenTotals took = ListenTotalsOf(listener.Wait().Err);
        ASSERT_GE(took.Dropped, 0) << where << r.Err;
        EXPECT_EQ(took.Received + took.Dropped + took.Unread, t.Sent) << where << r.Err;
    }
}

// Memory that runs out at any one allocation of a run, and at every one after it: the run ends
// with "COMMAND: out of memory" and exit code 1, never an abort ("vesk: out of memory" while
// the words are read). A sending run's totals follow that line, and what arrived bears them
// out; a run that ran out before it began says no totals and sent nothing.
TEST(MemoryRunningOut, AtAnyAllocationEndsARunWithOneLineAndItsTotals) {
#ifdef VESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator must come before any other";
#else
    TReceiver receiver;
    const std::string port = std::to_string(receiver.Port());
    const support::TTempFolder folder;
    const std::string counted = folder.Path() + "/allocations";
    const char* preloaded = std::getenv("LD_PRELOAD");
    const std::string preload = std::string("LD_PRELOAD=") +
                                (preloaded ? preloaded + std::string(" ") : "") +
                                VESK_FAILING_ALLOCATOR;
    const struct {
        std::vector<std::string> Argv;
        std::string Command;
        int Lines;  // datagrams sent, or digests printed, when nothing runs out
    } runs[] = {
        {{Vesk, "send", "--port", port, "a", "-", "b"}, "vesk send", 4},
        {{Vesk, "load", "--json", "--port", port, "a", "-", "b"}, "vesk load", 4},
        {{Vesk, "digest", "a", "-", "b"}, "vesk digest", 4},
    };
    const std::string input = "c\nd\n";
    for (const auto& run : runs) {
        const auto all =
            support::RunProcess(run.Argv, input, {preload, "VESK_COUNT_ALLOCATIONS=" + counted});
        ASSERT_EQ(all.ExitCode, 0) << all.Err;
        receiver.DrainUpToMarker();
        long allocations = 0;
        std::ifstream(counted) >> allocations;
        ASSERT_GT(allocations, 10) << run.Command;
        const std::regex end("(^|\n)(vesk|" + run.Command + "): out of memory\n(" + run.Command +
                             ": ([0-9]+) sent, [0-9]+ failed, [0-9]+ refused in T s(, [0-9]+ not "
                             "logged)?\n)?$");
        for (long n = 1; n <= allocations; ++n) {
            const auto r = support::RunProcess(
                run.Argv, input, {preload, "VESK_FAIL_ALLOCATION=" + std::to_string(n)});
            const auto got = receiver.DrainUpToMarker();
            ASSERT_TRUE(got);
            const std::string where = run.Command + ", allocation " + std::to_string(n) + ": ";
            if (r.ExitCode == 0) {
                const int lines = run.Command == "vesk digest"
                                      ? int(std::count(r.Out.begin(), r.Out.end(), '\n'))
                                      : int(got->size());
                EXPECT_EQ(lines, run.Lines) << where << r.Err;
                continue;
            }
            ASSERT_EQ(r.ExitCode, 1) << where << r.Err;
            std::smatch m;
            const std::string err = WithoutTimes(r.Err);
            ASSERT_TRUE(std::regex_search(err, m, end)) << where << r.Err;
            const bool sending = run.Command != "vesk digest";
            if (m[2] == "vesk" || !sending) {
                EXPECT_FALSE(m[3].matched) << where << r.Err;
            }
            // totals where the run had begun; without them, nothing was sent
            if (sending && m[3].matched) {
                EXPECT_EQ(std::stoul(m[4]), got->size()) << where << r.Err;
            } else if (sending) {
                EXPECT_EQ(got->size(), 0u) << where << r.Err;
            }
        }
    }
#endif
}

// Memory that runs out once the listener's command line is read, while it reads its list or
// makes its socket as anywhere after: the line names the command.
TEST(MemoryRunningOut, InTheListenerIsSaidByTheListener) {
#ifdef VESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator must come before any other";
#else
    const support::TTempFolder folder;
    const std::string list = folder.Path() + "/list", counted = folder.Path() + "/allocations";
    std::ofstream(list) << "a\nb\n";
    const char* preloaded = std::getenv("LD_PRELOAD");
    const std::string preload = std::string("LD_PRELOAD=") +
                                (preloaded ? preloaded + std::string(" ") : "") +
                                VESK_FAILING_ALLOCATOR;
    const auto allocations = [&](const std::string& port) {
        const auto r = support::RunProcess(
            {Vesk, "listen", "--port", port, "--timeout", "0.01", "--expect", list}, {},
            {preload, "VESK_COUNT_ALLOCATIONS=" + counted});
        long n = 0;
        std::ifstream(counted) >> n;
        return n;
    };
    // a port out of range is refused right after the words are read: up to there, "vesk"
    const long reading = allocations("70000"), all = allocations("0");
    ASSERT_GT(all, reading);
    for (long n = reading + 1; n <= all; ++n) {
        const auto r = support::RunProcess(
            {Vesk, "listen", "--port", "0", "--timeout", "0.01", "--expect", list}, {},
            {preload, "VESK_FAIL_ALLOCATION=" + std::to_string(n)});
        if (r.Err.find("out of memory") == std::string::npos) continue;
        EXPECT_EQ(r.ExitCode, 1) << n << ": " << r.Err;
        EXPECT_NE(r.Err.find("vesk listen: out of memory\n"), std::string::npos)
            << n << ": " << r.Err;
    }
#endif
}

}  // namespace
}  // namespace vesk
