// The listener's rooms through their headers: what is kept while the list is read, the page,
// the lines, the totals and the receiving run on a socket and a clock of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/Addresses.h"
#include "texts/AnsiText.h"
#include "listener/Kept.h"
#include "input/ListFile.h"
#include "listener/ListenPage.h"
#include "verdict/Verdict.h"
#include "TempFolder.h"
#include "TestNames.h"
#include "md5ansi/md5ansi.h"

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
                                        TListenFigures{1, 0, 0, 0}, list.get());
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&quot;&lt;b&gt;&quot;"), std::string::npos);
    EXPECT_NE(page.find("data-verdict=\"failed\""), std::string::npos);
    EXPECT_NE(page.find("data-figure=\"missing\">1<"), std::string::npos);
    EXPECT_NE(page.find("data-source=\"127.0.0.1:4000\">1<"), std::string::npos);
}

}  // namespace
}  // namespace vesk::cli
