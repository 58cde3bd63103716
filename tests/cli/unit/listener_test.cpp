// The listener's rooms through their headers: what is kept while the list is read, the page,
// the lines, the totals and the receiving run on a socket and a clock of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/Progress.h"
#include "input/Addresses.h"
#include "input/ListFile.h"
#include "listener/Kept.h"
#include "listener/Lines.h"
#include "listener/ListenPage.h"
#include "listener/ListReading.h"
#include "listener/Receive.h"
#include "listener/Totals.h"
#include "md5ansi/md5ansi.h"
#include "shapes/JsonReader.h"
#include "shapes/ExitCodes.h"
#include "TempFolder.h"
#include "TestNames.h"
#include "texts/AnsiText.h"
#include "UnitHelpers.h"
#include "verdict/Verdict.h"
#include "verdict/Words.h"

namespace vesk::cli {
namespace {

// What came before it could be judged is handed on in the order it came, each datagram whole
// with its source, length and arrival, however many blocks it fills and however it is taken.
TEST(KeptDatagrams, HandsOnWhatCameInItsOrderWhole) {
    TKeptDatagrams kept;
    std::vector<std::string> payloads;
    for (int i = 0; i < 70000; ++i) {
        payloads.push_back(std::to_string(i) + std::string(std::size_t(i % 40), 'x'));
        const std::string& p = payloads.back();
        kept.Keep(
            {{{10, 0, 0, std::uint8_t(i % 7)}, std::uint16_t(i)}, p.data(), p.size(), i % 5 == 0},
            double(i) / 1000);
    }
    // and one larger than a block
    const std::string large(3 << 20, 'L');
    kept.Keep({{{10, 0, 0, 9}, 9}, large.data(), large.size(), false}, 99);
    payloads.push_back(large);
    EXPECT_EQ(kept.Size(), payloads.size());
    std::size_t next = 0;
    for (const std::size_t most : {1u, 1000u, 30000u, 100000u}) {
        const std::size_t before = next;
        const std::size_t taken =
            kept.Take(most, [&](const TDatagram* batch, const double* arrivals, std::size_t n) {
                EXPECT_LE(n, TKeptDatagrams::Batch);
                for (std::size_t i = 0; i < n; ++i, ++next) {
                    const TDatagram& d = batch[i];
                    ASSERT_LT(next, payloads.size());
                    EXPECT_EQ(std::string(d.Data, d.Length), payloads[next]) << next;
                    if (next >= 70000) continue;
                    EXPECT_EQ(d.Source.Port, std::uint16_t(next));
                    EXPECT_EQ(d.Source.Address[3], std::uint8_t(next % 7));
                    EXPECT_EQ(d.Truncated, next % 5 == 0);
                    EXPECT_DOUBLE_EQ(arrivals[i], double(next) / 1000);
                }
            });
        EXPECT_EQ(taken, next - before);
        EXPECT_LE(taken, most);
    }
    EXPECT_EQ(next, payloads.size());
    EXPECT_TRUE(kept.Empty());
    EXPECT_EQ(kept.Take(10, [](const TDatagram*, const double*, std::size_t) { FAIL(); }), 0u);
}

// A list in a file of the test's own, read as the listener reads it.
class Listener : public ::testing::Test {
protected:
    std::unique_ptr<TExpectedList> Read(const std::string& text) {
        const std::string path = folder.Path() + "/list";
        std::ofstream(path, std::ios::binary) << text;
        std::string why;
        auto list = TExpectedList::Read(path, 1, {utf8, utf8}, why, never);
        EXPECT_TRUE(list) << why;
        return list;
    }
    void Arrive(TExpectedList& list, const std::string& address, double at) {
        const std::string hex = DigestToHexText(DigestOfAnsiText(address));
        list.Count(TArrival{hex.data(), hex.size(), at, TSource::IPv4({127, 0, 0, 1}, 9)});
    }
    support::TTempFolder folder;
    const TAnsiConverter utf8{"UTF-8"};
    const std::atomic<bool> never{false};
};

// The page holds what a user gave only as text: a name or a command that looks like markup is
// shown, never run.
TEST_F(Listener, APageShowsMarkupInANameAsText) {
    auto list = Read("<script>alert(1)</script>\nb\n");
    ASSERT_TRUE(list);
    Arrive(*list, "b", 1);
    TListenPage paged;
    paged.Arrived(0, 1);
    paged.From({{127, 0, 0, 1}, 4000});
    const std::string page = paged.Page({{"command", "command", "vesk listen --report \"<b>\""}},
                                        TListenFigures{1, 0, 0, 0, std::nullopt}, list.get());
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&quot;&lt;b&gt;&quot;"), std::string::npos);
    EXPECT_NE(page.find("data-verdict=\"failed\""), std::string::npos);
    EXPECT_NE(page.find("data-figure=\"missing\">1<"), std::string::npos);
    EXPECT_NE(page.find("data-source=\"127.0.0.1:4000\">1<"), std::string::npos);
}

// A datagram of a list's address too long to show whole is one object all the same: the
// datagram's length and the address's each under a name of its own.
TEST_F(Listener, ALongAddressKeepsItsDatagramsObjectReadable) {
    const std::string address(5000, 'x');
    auto list = Read(address + "\n");
    ASSERT_TRUE(list);
    const std::string hex = DigestToHexText(DigestOfAnsiText(address));
    const TExpectEntry* e = list->Count(TArrival{hex.data(), hex.size(), 0, TSource{}});
    ASSERT_TRUE(e);
    TDatagramLines lines;
    const TLineStyle style{true, false, utf8};
    std::string out;
    MakeLine(out, lines, TDatagram{{{127, 0, 0, 1}, 4000}, hex.data(), hex.size(), false},
             list.get(), e, style);
    ASSERT_FALSE(out.empty());
    out.pop_back();  // its line break
    const auto fields = TJsonReader::Object(out);
    ASSERT_TRUE(fields) << out.substr(0, 200);
    EXPECT_EQ(WholeField(*fields, "length"), 32);
    EXPECT_EQ(WholeField(*fields, "address_length"), 5000);
}

// A list file whose reading waits until the test lets it go on, so that datagrams come while
// it is read, as they do from a busy sender.
class TGatedList final : public TListFile {
public:
    TGatedList(std::string text, const std::atomic<bool>& open)
        : fText(std::move(text)), fOpen(open) {}
    long long Read(char* into, std::size_t size, std::string&) override {
        while (!fOpen) std::this_thread::yield();
        const std::size_t n = std::min(size, fText.size() - fAt);
        std::copy_n(fText.data() + fAt, n, into);
        fAt += n;
        return static_cast<long long>(n);
    }
    bool Rewind(std::string&) override {
        fAt = 0;
        return true;
    }
    bool Unchanged(std::string&) override { return true; }

private:
    const std::string fText;
    const std::atomic<bool>& fOpen;
    std::size_t fAt = 0;
};

// A socket playing receives the test wrote: each a batch of datagrams, and then quiet, each
// quiet receive moving the test's clock on by the wait it was given. Where it is handed a
// maker, it makes the lines as a receiving thread would.
class TScriptedSocket final : public TListenSocket {
public:
    struct TSent {
        std::uint8_t Host;
        std::uint16_t Port;
        std::string Payload;
    };
    TScriptedSocket(TFakeClock& clock, std::vector<std::vector<TSent>> receives, bool makes)
        : fClock(clock), fReceives(receives.begin(), receives.end()), fMakes(makes) {}
    std::function<void(int)> BeforeReceive = [](int) {};

    std::uint16_t BoundPort() const override { return 4000; }
    int Receive(int, bool, std::u16string&) override {
        BeforeReceive(fReceived++);
        fBatch.clear();
        fMade.Clear();
        if (fReceives.empty()) {
            fClock.Advance(std::chrono::microseconds(static_cast<long long>(fWait * 1e6)));
            return 0;
        }
        fPayloads = std::move(fReceives.front());
        fReceives.pop_front();
        for (const TSent& d : fPayloads)
            fBatch.push_back({{{10, 0, 0, d.Host}, d.Port}, d.Payload.data(), d.Payload.size()});
        if (fMakes && fMaker) fMaker->Make(fBatch.data(), fBatch.size(), fMade);
        fClock.Advance(std::chrono::milliseconds(1));
        return int(fBatch.size());
    }
    TDatagram At(int i) const override { return fBatch[std::size_t(i)]; }
    bool Drained() const noexcept override { return true; }
    int TakenSoFar() const noexcept override { return 0; }
    void Forget() noexcept override {}
    std::optional<long long> Dropped() const noexcept override { return 0; }
    long long TakeUnread() noexcept override { return 0; }
    void SetQuietTime(double seconds) override { fWait = seconds; }
    long long ReceiveBuffer() const noexcept override { return 0; }
    void MakeWith(const TDatagramMaker* maker) noexcept override { fMaker = maker; }
    bool MadeAt(int i, std::string_view& text, TMark& mark) const noexcept override {
        if (fMade.Each.empty() || !fMade.Each[std::size_t(i)]) return false;
        const std::size_t from = i == 0 ? 0 : fMade.Ends[std::size_t(i) - 1];
        text = std::string_view(fMade.Text).substr(from, fMade.Ends[std::size_t(i)] - from);
        mark = fMade.Marks[std::size_t(i)];
        return true;
    }

private:
    TFakeClock& fClock;
    std::deque<std::vector<TSent>> fReceives;
    const bool fMakes;
    const TDatagramMaker* fMaker = nullptr;
    std::vector<TSent> fPayloads;
    std::vector<TDatagram> fBatch;
    TMade fMade;
    double fWait = 0;
    int fReceived = 0;
};

// When the list is read, against when the datagrams come, and who makes their lines.
enum class TWhen { ListFirst, DatagramsWhileRead, MadeBySocketThreads };

struct TRunCase {
    const char* Name;
    TWhen When;
    bool Json;
};

void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.Name; }

// What a run wrote: its lines, its words on standard error, its verdict's names and counts.
struct TRunOutput {
    std::string Out, Err, Names;
    int Status = -1;
};

std::string HexOf(const std::string& address) { return DigestToHexText(DigestOfAnsiText(address)); }

class ListenRun : public ::testing::TestWithParam<TRunCase> {
protected:
    TRunOutput Run(TWhen when, bool json) {
        TListenOptions options;
        options.Json = json;
        options.Expect = "list";
        TFakeClock clock;
        // a, b, c, a name to convert; a lost; b doubled; one unknown and one no digest
        const std::vector<std::vector<TScriptedSocket::TSent>> receives = {
            {{1, 5, HexOf("a@x")}, {1, 5, HexOf("b@x")}},
            {{2, 6, HexOf("caf\xc3\xa9")}, {1, 5, HexOf("b@x")}},
            {{1, 5, HexOf("nobody")}, {2, 6, "no digest"}}};
        TScriptedSocket socket(clock, receives, when == TWhen::MadeBySocketThreads);
        std::atomic<bool> open{when != TWhen::DatagramsWhileRead};
        TListenTotals totals(socket, json, false, clock);
        TIntervals intervals("vesk listen", TIntervals::TKind::Listening, 0, json, clock, false);
        const TAnsiConverter latin1("ISO-8859-1");
        const TTextSets texts{utf8, utf8};
        auto reading = std::make_unique<TListReading>(
            options, texts, std::make_unique<TGatedList>("a@x\nb@x\nlost@x\ncaf\xc3\xa9\n", open));
        TListReading& r = *reading;
        socket.BeforeReceive = [&](int i) {
            // the list read before the first receive, or let go only after two have come
            if ((when != TWhen::DatagramsWhileRead && i == 0) || i == 2) {
                open = true;
                while (!r.Done()) std::this_thread::yield();
            }
        };
        TRunOutput o;
        TListenRun run(options, socket, totals, intervals, clock, latin1);
        o.Err = Written(stderr, [&] {
            o.Out = Written(stdout, [&] {
                std::string why;
                o.Status = run.Receive(reading.get(), why);
            });
        });
        open = true;
        const TExpectedList* list = totals.List;
        EXPECT_TRUE(list);
        if (!list) return o;
        SayVerdictNames(*list, json,
                        {[&](const std::u16string& lines) { o.Names += latin1.ToAnsi(lines); },
                         [&](const std::string& objects) { o.Names += objects; }},
                        "vesk listen");
        TFixedText counts;
        list->SayCounts(totals.Received, counts);
        o.Names += std::string(counts.Data(), counts.Size());
        return o;
    }
    const TAnsiConverter utf8{"UTF-8"};
};

// The same datagrams give the same lines, the same verdict and the same words whether they
// came before the list was read (kept, and judged once it is), after it, or had their lines
// made on the socket's own threads; and each line is the datagram's, in the order it came.
TEST_P(ListenRun, GivesTheSameLinesAndVerdictWhenEverTheListIsRead) {
    const TRunOutput reference = Run(TWhen::ListFirst, GetParam().Json);
    const TRunOutput o = Run(GetParam().When, GetParam().Json);
    EXPECT_EQ(o.Status, ExitOk);
    EXPECT_EQ(o.Out, reference.Out);
    EXPECT_EQ(o.Err, reference.Err);
    EXPECT_EQ(o.Names, reference.Names);
    EXPECT_NE(o.Err.find("vesk listen: ready: expecting 4 datagrams"), std::string::npos) << o.Err;
    EXPECT_NE(o.Names.find("expected 4, received 6, distinct 3, missing 1, duplicates 1, "
                           "unknown 2 (1 not digests), reordered 0, sources 2"),
              std::string::npos)
        << o.Names;
    if (GetParam().Json) {
        EXPECT_NE(o.Out.find("\"address\":\"caf\xc3\xa9\"}"), std::string::npos) << o.Out;
        EXPECT_NE(o.Names.find("{\"kind\":\"missing\",\"line\":3,\"address\":\"lost@x\""),
                  std::string::npos)
            << o.Names;
        return;
    }
    // six lines in the order they came, the converted name in the code page
    EXPECT_EQ(std::count(o.Out.begin(), o.Out.end(), '\n'), 6) << o.Out;
    EXPECT_LT(o.Out.find(" a@x\n"), o.Out.find(" b@x\n"));
    EXPECT_NE(o.Out.find(" caf\xe9\n"), std::string::npos) << o.Out;
    EXPECT_NE(o.Out.find(" (not on the list)\n"), std::string::npos);
    EXPECT_NE(o.Names.find("vesk listen: missing: line 3: lost@x; after line 2 at "),
              std::string::npos)
        << o.Names;
    EXPECT_NE(o.Names.find("vesk listen: duplicate: line 2: b@x (received 2 times, expected 1)"),
              std::string::npos)
        << o.Names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenRun,
    ::testing::Values(TRunCase{"text_while_read", TWhen::DatagramsWhileRead, false},
                      TRunCase{"text_made_by_socket_threads", TWhen::MadeBySocketThreads, false},
                      TRunCase{"json_while_read", TWhen::DatagramsWhileRead, true},
                      TRunCase{"json_made_by_socket_threads", TWhen::MadeBySocketThreads, true}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace vesk::cli
