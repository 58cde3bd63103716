// The send request over the system's own sockets, to a receiver on loopback.
#include <gtest/gtest.h>

#include "Fields.h"
#include "Receiver.h"
#include "sending/Failures.h"
#include "sending/SendRequest.h"

namespace vesk {
namespace {

using support::TFields;
using support::TReceiver;

// Joins a real client to a real receiver on this machine. The client is declared after the
// receiver, so it is destroyed first and its socket closes while the receiver still exists. The
// fixture is built anew for each test, so a half-open client cannot carry over into the next one.
class Loopback : public ::testing::Test {
protected:
    // An empty result means that a blank field was refused with a beep; a socket failure leaves as
    // an exception instead.
    std::optional<TSendReport> Send(std::u16string mail, std::u16string host, std::u16string port) {
        const TFields fields(std::move(mail), std::move(host), std::move(port));
        return RunSendRequest(fields, client, codePage, [this] { ++beeps; });
    }
    // The port as a user would type it. Decimal digits are ASCII, so widening them one by one is
    // exact.
    std::u16string ReceiverPort() const {
        const std::string text = std::to_string(receiver.Port());
        return std::u16string(text.begin(), text.end());
    }
    // A function that returns a value cannot use a fatal assertion, so a missing marker is
    // recorded as a failure and the caller goes on with an empty list.
    std::vector<support::TDatagram> DrainUpToMarker() {
        auto got = receiver.DrainUpToMarker();
        if (!got) ADD_FAILURE() << "marker never arrived";
        return got.value_or(std::vector<support::TDatagram>{});
    }

    TReceiver receiver;
    TIdUDPClient client{SystemSocketLayer()};
    TAnsiConverter codePage{"UTF-8"};
    int beeps = 0;
};

TEST_F(Loopback, OneDatagramOfExactlyTheThirtyTwoDigestBytes) {
    const auto report = Send(u"you@example.com", u"127.0.0.1", ReceiverPort());
    ASSERT_TRUE(report);
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Payload, "4fca794da0cf08804f99048d3c8b39c1");
    EXPECT_EQ(got[0].FromAddress, "127.0.0.1");
    EXPECT_EQ(got[0].FromPort, report->LocalPort);
    EXPECT_FALSE(client.Connected());
}

TEST_F(Loopback, RfcMessagesTypedAsTheAddressGiveTheRfcDigests) {
    // The empty message of the RFC suite cannot be here, because a blank address is refused before
    // anything is sent.
    const std::pair<std::u16string, std::string> suite[] = {
        {u"a", "0cc175b9c0f1b6a831c399e269772661"},
        {u"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {u"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {u"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    };
    for (const auto& [mail, digest] : suite) ASSERT_TRUE(Send(mail, u"localhost", ReceiverPort()));
    const auto got = DrainUpToMarker();
    // The size check guards the indexing below. Matching by index relies on the datagrams arriving
    // in sending order.
    ASSERT_EQ(got.size(), std::size(suite));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Payload, suite[i].second);
}

TEST_F(Loopback, TwoRequestsLeaveFromTwoLocalPorts) {
    const auto first = Send(u"abc", u"127.0.0.1", ReceiverPort());
    const auto second = Send(u"abc", u"127.0.0.1", ReceiverPort());
    ASSERT_TRUE(first && second);
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].FromPort, got[1].FromPort);
    EXPECT_EQ(got[0].FromPort, first->LocalPort);
    EXPECT_EQ(got[1].FromPort, second->LocalPort);
}

TEST_F(Loopback, PortZeroFailsAtThePeerReadBackAndTheNextRequestReusesTheSocket) {
    try {
        Send(u"abc", u"127.0.0.1", u"0");
        FAIL() << "port 0 was accepted";
    } catch (const EIdSocketError& e) {
        // the system takes the connect and then has no peer; Linux and Winsock agree
        EXPECT_EQ(e.Message(), "Socket Error # 10057\r\nSocket is not connected.");
    }
    // half-open: the socket stays, bound, and is not connected
    ASSERT_NE(client.Binding(), nullptr);
    EXPECT_TRUE(client.Binding()->HandleAllocated());
    EXPECT_FALSE(client.Connected());
    // Taken before the retry: the same port afterwards shows that the bound socket was kept.
    const std::uint16_t boundPort = client.Binding()->Local().Port;

    const auto next = Send(u"abc", u"127.0.0.1", ReceiverPort());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->LocalPort, boundPort);  // no new socket, no new bind
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Payload, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(got[0].FromPort, boundPort);
}

TEST_F(Loopback, NoDescriptorOutlivesASuccessfulRequest) {
    // What the fixture holds open is already in this count. With 50 requests, a leak of one
    // descriptor per request would show as 50.
    const int before = support::OpenDescriptorCount();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(Send(u"abc", u"127.0.0.1", ReceiverPort()));
    EXPECT_EQ(support::OpenDescriptorCount(), before);
    EXPECT_EQ(DrainUpToMarker().size(), 50u);
}

TEST_F(Loopback, AsciiAddressGivesTheSameDatagramInAnyCodePage) {
    ASSERT_TRUE(Send(u"you@example.com", u"127.0.0.1", ReceiverPort()));
    // Send uses the member on each call, so this assignment takes effect for the second request.
    // These characters have the same bytes in both code pages, hence the same digest.
    codePage = TAnsiConverter("CP932");
    ASSERT_TRUE(Send(u"you@example.com", u"127.0.0.1", ReceiverPort()));
    const auto got = DrainUpToMarker();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Payload, got[1].Payload);
}

}  // namespace
}  // namespace vesk
