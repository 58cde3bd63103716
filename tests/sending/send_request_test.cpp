#include <gtest/gtest.h>

#include "TestNames.h"

#include <functional>
#include <iterator>
#include <utility>

#include "FakeSocketLayer.h"
#include "Fields.h"
#include "sending/Failures.h"
#include "sending/IdUDPClient.h"
#include "sending/SendRequest.h"

namespace vesk {
namespace {

using support::TCallName;
using support::TFakeSocketLayer;
using support::TFields;
using Names = std::vector<TCallName>;

// The MD5 digest of the three bytes abc, in the lower-case hex form that goes into the datagram.
const std::string AbcHex = "900150983cd24fb0d6963f7d28e17f72";

// Keeps one client for all requests of a test, so a second Send starts from whatever the first one
// left behind.
class SendRequestTest : public ::testing::Test {
protected:
    // Starting values; a request that gets past the blank checks replaces both.
    SendRequestTest() : utf8("UTF-8") {
        client.SetHost(u"127.0.0.1");
        client.SetPort(44023);
    }

    // Tests that count how often a field is read pass their own TFields and inspect it afterwards.
    // The overload below discards its fields when it returns.
    std::optional<TSendReport> Send(const TFields& fields) {
        return RunSendRequest(fields, client, utf8, [this] { ++beeps; });
    }
    std::optional<TSendReport> Send(std::u16string mail, std::u16string host = u"127.0.0.1",
                                    std::u16string port = u"44023") {
        const TFields fields(std::move(mail), std::move(host), std::move(port));
        return Send(fields);
    }

    // A socket exists, but connecting did not complete. Binding() can be null before the first
    // connect, so it is tested before the handle is asked for.
    bool HalfOpen() const {
        return !client.Connected() && client.Binding() && client.Binding()->HandleAllocated();
    }
    // Not the opposite of HalfOpen: a connected client is neither.
    bool Idle() const {
        return !client.Connected() && (!client.Binding() || !client.Binding()->HandleAllocated());
    }

    // Must be declared before the client. Members are destroyed in reverse order, and the client's
    // destructor closes an open socket through this layer.
    TFakeSocketLayer layer;
    TIdUDPClient client{layer};
    TAnsiConverter utf8;
    int beeps = 0;
};

TEST_F(SendRequestTest, OneSendMakesTheseCallsInThisOrder) {
    const auto report = Send(u"abc", u"127.0.0.1", u"18080");
    ASSERT_TRUE(report);
    // GetSockName appears twice: after the bind it reads the local address, and after the connect
    // it reads it again, followed by the peer. The two are not alike in failure: the first raises
    // EIdCouldNotBindSocket, the second an ordinary socket error.
    EXPECT_EQ(layer.CallNames(),
              (Names{TCallName::Socket, TCallName::Bind, TCallName::GetSockName, TCallName::Connect,
                     TCallName::GetSockName, TCallName::GetPeerName, TCallName::SendTo,
                     TCallName::Shutdown, TCallName::CloseSocket}));
    const auto& socket = *layer.Last(TCallName::Socket);
    EXPECT_EQ(layer.Last(TCallName::Bind)->Address, (TSockAddrIn{{0, 0, 0, 0}, 0}));
    EXPECT_EQ(layer.Last(TCallName::Connect)->Address, (TSockAddrIn{{127, 0, 0, 1}, 18080}));
    const auto& sendto = *layer.Last(TCallName::SendTo);
    EXPECT_EQ(sendto.Data, AbcHex);
    EXPECT_EQ(sendto.Address, (TSockAddrIn{{127, 0, 0, 1}, 18080}));
    // The Socket call is recorded with the handle it gave out, so this shows that one handle
    // serves from creation to close.
    for (const auto& call : layer.Calls) EXPECT_EQ(call.Socket, socket.Socket) << call.Name;
    EXPECT_TRUE(layer.OpenSockets().empty());
    EXPECT_TRUE(Idle());
    EXPECT_EQ(report->HexText, AbcHex);
    EXPECT_EQ(report->LocalPort, 50000);
    EXPECT_EQ(beeps, 0);
    // Disconnecting gives up the socket but not the target. The next request's host and port are
    // compared with these.
    EXPECT_EQ(client.Host(), u"127.0.0.1");
    EXPECT_EQ(client.Port(), 18080);
}

TEST_F(SendRequestTest, ReadsEachFieldAnewAtEachStepThatUsesIt) {
    const TFields fields(u" abc ", u" 127.0.0.1 ", u"9");
    ASSERT_TRUE(Send(fields));
    // One read decides whether the text is blank and another fetches the value to use, so a field
    // edited in between is taken as it then stands. The port has no blank check and is read once.
    EXPECT_EQ(fields.MailReads, 2);
    EXPECT_EQ(fields.HostReads, 2);
    EXPECT_EQ(fields.PortReads, 1);
    EXPECT_EQ(client.Host(), u"127.0.0.1");
    EXPECT_EQ(layer.Last(TCallName::SendTo)->Data, AbcHex);
}

// A blank mail address is caught before the host is read; a blank host before the port is.
struct TBlankCase {
    std::u16string Mail, Host;
    // 0 when a blank mail address ends the request first, 1 when the host itself is the blank one.
    int HostReads;
};

void PrintTo(const TBlankCase& c, std::ostream* os) {
    *os << "mail " << ::testing::PrintToString(c.Mail) << ", host "
        << ::testing::PrintToString(c.Host);
}

// SendRequestTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class BlankField : public SendRequestTest, public ::testing::WithParamInterface<TBlankCase> {};

TEST_P(BlankField, BeepsOnceWithoutReadingFurtherOrTouchingTheClient) {
    // Neither the fixture's constructor nor the rows use these values, so a write to the client
    // would show.
    client.SetHost(u"previous.example");
    client.SetPort(1234);
    const TFields fields(GetParam().Mail, GetParam().Host, u"5");
    EXPECT_FALSE(Send(fields));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(fields.HostReads, GetParam().HostReads);
    EXPECT_EQ(fields.PortReads, 0);
    EXPECT_TRUE(layer.Calls.empty());
    EXPECT_EQ(client.Host(), u"previous.example");
    EXPECT_EQ(client.Port(), 1234);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BlankField,
    ::testing::Values(TBlankCase{u"", u"127.0.0.1", 0}, TBlankCase{u"   ", u"127.0.0.1", 0},
                      TBlankCase{u"\t", u"127.0.0.1", 0}, TBlankCase{u"\r\n", u"127.0.0.1", 0},
                      TBlankCase{u" \t\r\n\x01 ", u"127.0.0.1", 0}, TBlankCase{u"abc", u"", 1},
                      TBlankCase{u"abc", u"  ", 1}, TBlankCase{u"abc", u"\t\r\n", 1},
                      TBlankCase{u"", u"", 0}),
    vesk::support::TValueName());

TEST_F(SendRequestTest, HostNameIsLookedUpTwiceAndItsFirstAddressTaken) {
    TLookupResult answer;
    // Two addresses, so that taking the last one, or moving on to the next at the second lookup,
    // would be noticed.
    answer.Addresses = {{127, 0, 0, 7}, {127, 0, 0, 8}};
    layer.SetName(u"mail.example", answer);
    const auto report = Send(u"abc", u"  mail.example\t", u"7000");
    ASSERT_TRUE(report);
    // Once for the connect and once for the send. The second can fail after the first succeeded,
    // as the row second_lookup_fails shows.
    EXPECT_EQ(layer.Count(TCallName::GetAddrInfo), 2);
    const auto& lookup = *layer.Last(TCallName::GetAddrInfo);
    EXPECT_EQ(lookup.Host, u"mail.example");
    // With the lookup ahead of Socket, a name that does not resolve costs no socket.
    EXPECT_EQ(layer.CallNames()[0], TCallName::GetAddrInfo);
    EXPECT_EQ(layer.Last(TCallName::Connect)->Address, (TSockAddrIn{{127, 0, 0, 7}, 7000}));
    EXPECT_EQ(layer.Last(TCallName::SendTo)->Address, (TSockAddrIn{{127, 0, 0, 7}, 7000}));
    EXPECT_EQ(report->Destination, (TSockAddrIn{{127, 0, 0, 7}, 7000}));
}

// The client keeps what a literal host reads as; a new text must be read by its own rules.
TEST_F(SendRequestTest, EachHostIsResolvedByItsOwnTextWhateverCameBefore) {
    TLookupResult answer;
    answer.Addresses = {{127, 0, 0, 9}};
    layer.SetName(u"mail.example", answer);
    const std::pair<std::u16string, TIPv4> steps[] = {
        {u"127.0.0.2", {127, 0, 0, 2}},    {u"127.0.0.3", {127, 0, 0, 3}},
        {u"mail.example", {127, 0, 0, 9}}, {u"localhost", {127, 0, 0, 1}},
        {u"127.0.0.3", {127, 0, 0, 3}},    {u"0x7f.0.0.4", {127, 0, 0, 4}}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Send(u"abc", steps[i].first, u"7000"));
        EXPECT_EQ(layer.Last(TCallName::Connect)->Address, (TSockAddrIn{steps[i].second, 7000}));
        EXPECT_EQ(layer.Last(TCallName::SendTo)->Address, (TSockAddrIn{steps[i].second, 7000}));
    }
    EXPECT_EQ(layer.Count(TCallName::GetAddrInfo),
              2);  // the name's own two, at connect and at send
}

class NoLookup : public SendRequestTest, public ::testing::WithParamInterface<std::u16string> {};

// No name is registered with the fake, so a stray lookup would raise 11001, as in the row
// name_not_found, and not pass quietly.
TEST_P(NoLookup, LocalhostAndLiteralsAreNotLookedUp) {
    ASSERT_TRUE(Send(u"abc", GetParam(), u"7000"));
    EXPECT_EQ(layer.Count(TCallName::GetAddrInfo), 0);
    EXPECT_EQ(layer.Last(TCallName::SendTo)->Address, (TSockAddrIn{{127, 0, 0, 1}, 7000}));
}

INSTANTIATE_TEST_SUITE_P(Hosts, NoLookup,
                         ::testing::Values(u"LOCALHOST", u"localhost", u"LocalHost", u" localhost ",
                                           u"127.0.0.1", u" 127.0.0.1 ", u"127.0.0.1.",
                                           u"0x7f.0.0.1"),
                         support::TValueName());

TEST_F(SendRequestTest, PortZeroGoesToTheLayerUnchecked) {
    // 65536 is one above the 16-bit range and comes out as 0. Nothing stops it before the layer;
    // over the system's sockets it is the peer read-back after the connect that fails, with 10057.
    ASSERT_TRUE(Send(u"abc", u"127.0.0.1", u"65536"));
    EXPECT_EQ(layer.Last(TCallName::Connect)->Address.Port, 0);
    EXPECT_EQ(layer.Last(TCallName::SendTo)->Address.Port, 0);
}

TEST_F(SendRequestTest, UnreadablePortGivesTheDefault) {
    // The reading does not stop at the first letter: 12ab gives 44023, not 12.
    ASSERT_TRUE(Send(u"abc", u"127.0.0.1", u"12ab"));
    EXPECT_EQ(layer.Last(TCallName::SendTo)->Address.Port, 44023);
    EXPECT_EQ(client.Port(), 44023);
}

// A successful request closes its socket, so nothing is left for the second one to reuse.
TEST_F(SendRequestTest, TwoRequestsOpenTwoSocketsWithTheirOwnLocalPorts) {
    const auto first = Send(u"abc");
    const auto second = Send(u"abc");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(layer.Count(TCallName::Socket), 2);
    EXPECT_EQ(layer.Count(TCallName::SendTo), 2);
    EXPECT_EQ(layer.Count(TCallName::CloseSocket), 2);
    EXPECT_NE(first->LocalPort, second->LocalPort);
    EXPECT_TRUE(layer.OpenSockets().empty());
}

// Each row of the failure table: how to make it fail, what is raised, what stays behind.
enum class TLeft { Idle, HalfOpen, Connected };

// Arrange programs the fake before the request runs; CheckKind, Message, Left and CallsAfter
// describe what must hold once it has failed.
struct TFailureCase {
    const char* Name;
    std::function<void(TFakeSocketLayer&)> Arrange;
    std::u16string Host;
    std::function<void(const std::exception&)> CheckKind;
    std::string Message;
    TLeft Left;
    Names CallsAfter;  // the request's calls, in order
};

// The cast also succeeds for classes derived from Kind, so Is<EIdSocketError> would accept an
// EIdNotASocket as well. Use IsNot where that difference matters.
template <typename Kind>
std::function<void(const std::exception&)> Is() {
    return [](const std::exception& e) {
        // On a reference to a polymorphic object typeid gives the class that was actually thrown,
        // so a failure message names it.
        EXPECT_NE(dynamic_cast<const Kind*>(&e), nullptr) << typeid(e).name();
    };
}

// Accepts Kind but rejects the narrower Not, for rows where a general socket error must not come
// out as EIdNotASocket.
template <typename Kind, typename Not>
std::function<void(const std::exception&)> IsNot() {
    return [](const std::exception& e) {
        EXPECT_NE(dynamic_cast<const Kind*>(&e), nullptr) << typeid(e).name();
        EXPECT_EQ(dynamic_cast<const Not*>(&e), nullptr) << typeid(e).name();
    };
}

// A row is shown by its name, since its std::function members have no readable form.
void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

class FailureTable : public SendRequestTest, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(FailureTable, RaisesItsKindAndMessageAndLeavesItsState) {
    const TFailureCase& c = GetParam();
    TLookupResult answer;
    answer.Addresses = {{127, 0, 0, 1}};
    // With this name resolvable, a row that uses it fails just where its Arrange says.
    layer.SetName(u"mail.example", answer);
    c.Arrange(layer);
    try {
        Send(u"abc", c.Host, u"7000");
        FAIL() << "no failure";
    } catch (const Exception& e) {
        c.CheckKind(e);
        EXPECT_EQ(e.Message(), c.Message);
    }
    // In each row the failing call is the last in the list: no shutdown or close follows on the
    // way out.
    EXPECT_EQ(layer.CallNames(), c.CallsAfter);
    // Host and port are set before the connect, so they hold the new values even when the first
    // lookup is what failed.
    EXPECT_EQ(client.Host(), c.Host);
    EXPECT_EQ(client.Port(), 7000);
    switch (c.Left) {
        case TLeft::Idle:
            EXPECT_TRUE(Idle());
            EXPECT_TRUE(layer.OpenSockets().empty());
            break;
        // The socket was created but connecting did not finish. It stays open, and the next
        // request can go on with it.
        case TLeft::HalfOpen:
            EXPECT_TRUE(HalfOpen());
            EXPECT_EQ(layer.OpenSockets().size(), 1u);
            break;
        // The failure came after the peer read-back, at the second lookup or at the send, and the
        // disconnect that ends a successful request was not reached.
        case TLeft::Connected:
            EXPECT_TRUE(client.Connected());
            EXPECT_EQ(layer.OpenSockets().size(), 1u);
            break;
    }
    EXPECT_EQ(beeps, 0);
}

// The calls of a request to a literal address, up to the send. A success would add Shutdown and
// CloseSocket.
const Names UpToSend = {TCallName::Socket,  TCallName::Bind,        TCallName::GetSockName,
                        TCallName::Connect, TCallName::GetSockName, TCallName::GetPeerName,
                        TCallName::SendTo};

// The rows follow a request from its first lookup to its send. FailNext hits the next call of a
// kind, FailAt a counted one: the second GetSockName is the read-back after the connect, the
// second GetAddrInfo the lookup for the send. A failed bind and its failed read-back give the same
// fixed message, whether the number is 10048 or 10022. At the send, 10040 and a short count have
// kinds of their own; the digest text has 32 bytes, so 31 is one short.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureTable,
    ::testing::Values(
        TFailureCase{"name_not_found",
                     [](TFakeSocketLayer&) {},
                     u"nowhere.invalid",
                     IsNot<EIdSocketError, EIdNotASocket>(),
                     "Socket Error # 11001\r\nHost not found.",
                     TLeft::Idle,
                     {TCallName::GetAddrInfo}},
        TFailureCase{"lookup_temporary_failure",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::GetAddrInfo, 11002); },
                     u"mail.example",
                     Is<EIdSocketError>(),
                     "Socket Error # 11002\r\n",
                     TLeft::Idle,
                     {TCallName::GetAddrInfo}},
        TFailureCase{"lookup_system_error",
                     [](TFakeSocketLayer& l) {
                         TLookupResult r;
                         r.SystemError = true;
                         // Code 0 selects EOSError's fixed message, so the expected text does not
                         // depend on the system's own wording.
                         r.SystemCode = 0;
                         l.SetName(u"sys.example", r);
                     },
                     u"sys.example",
                     Is<EOSError>(),
                     "OS 機能呼び出しの失敗",
                     TLeft::Idle,
                     {TCallName::GetAddrInfo}},
        TFailureCase{"lookup_fails_with_error_zero",
                     [](TFakeSocketLayer& l) {
                         // The zero has to be set explicitly: a TLookupResult left as constructed,
                         // without addresses, is reported as 11004 instead.
                         TLookupResult r;
                         r.Error = 0;  // what a lookup refused for the address family gives
                         l.SetName(u"zero.example", r);
                     },
                     u"zero.example",
                     Is<EIdSocketError>(),
                     "Socket Error # 0\r\n",
                     TLeft::Idle,
                     {TCallName::GetAddrInfo}},
        TFailureCase{"socket_fails",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::Socket, 10024); },
                     u"127.0.0.1",
                     Is<EIdSocketError>(),
                     "Socket Error # 10024\r\nToo many open files.",
                     TLeft::Idle,
                     {TCallName::Socket}},
        TFailureCase{"bind_fails",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::Bind, 10048); },
                     u"127.0.0.1",
                     Is<EIdCouldNotBindSocket>(),
                     "Could not bind socket. Address and port are already in use.",
                     TLeft::HalfOpen,
                     {TCallName::Socket, TCallName::Bind}},
        TFailureCase{"bind_readback_fails",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::GetSockName, 10022); },
                     u"127.0.0.1",
                     Is<EIdCouldNotBindSocket>(),
                     "Could not bind socket. Address and port are already in use.",
                     TLeft::HalfOpen,
                     {TCallName::Socket, TCallName::Bind, TCallName::GetSockName}},
        TFailureCase{
            "connect_fails",
            [](TFakeSocketLayer& l) { l.FailNext(TCallName::Connect, 10013); },
            u"127.0.0.1",
            Is<EIdSocketError>(),
            "Socket Error # 10013\r\nAccess denied.",
            TLeft::HalfOpen,
            {TCallName::Socket, TCallName::Bind, TCallName::GetSockName, TCallName::Connect}},
        TFailureCase{"connect_readback_fails",
                     [](TFakeSocketLayer& l) { l.FailAt(TCallName::GetSockName, 2, 10038); },
                     u"127.0.0.1",
                     Is<EIdNotASocket>(),
                     "Socket Error # 10038\r\nSocket operation on non-socket.",
                     TLeft::HalfOpen,
                     {TCallName::Socket, TCallName::Bind, TCallName::GetSockName,
                      TCallName::Connect, TCallName::GetSockName}},
        TFailureCase{"peer_readback_fails",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::GetPeerName, 10057); },
                     u"127.0.0.1",
                     Is<EIdSocketError>(),
                     "Socket Error # 10057\r\nSocket is not connected.",
                     TLeft::HalfOpen,
                     {TCallName::Socket, TCallName::Bind, TCallName::GetSockName,
                      TCallName::Connect, TCallName::GetSockName, TCallName::GetPeerName}},
        TFailureCase{"second_lookup_fails",
                     [](TFakeSocketLayer& l) { l.FailAt(TCallName::GetAddrInfo, 2, 11001); },
                     u"mail.example",
                     Is<EIdSocketError>(),
                     "Socket Error # 11001\r\nHost not found.",
                     TLeft::Connected,
                     {TCallName::GetAddrInfo, TCallName::Socket, TCallName::Bind,
                      TCallName::GetSockName, TCallName::Connect, TCallName::GetSockName,
                      TCallName::GetPeerName, TCallName::GetAddrInfo}},
        TFailureCase{"sendto_message_too_long",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::SendTo, 10040); },
                     u"127.0.0.1", Is<EIdPackageSizeTooBig>(), "Package Size Too Big.",
                     TLeft::Connected, UpToSend},
        TFailureCase{"sendto_fails",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::SendTo, 10065); },
                     u"127.0.0.1", IsNot<EIdSocketError, EIdNotASocket>(),
                     "Socket Error # 10065\r\nNo route to host.", TLeft::Connected, UpToSend},
        TFailureCase{"sendto_not_a_socket",
                     [](TFakeSocketLayer& l) { l.FailNext(TCallName::SendTo, 10038); },
                     u"127.0.0.1", Is<EIdNotASocket>(),
                     "Socket Error # 10038\r\nSocket operation on non-socket.", TLeft::Connected,
                     UpToSend},
        TFailureCase{"sendto_short", [](TFakeSocketLayer& l) { l.ShortSend(31); }, u"127.0.0.1",
                     Is<EIdNotAllBytesSent>(), "Not all bytes sent.", TLeft::Connected, UpToSend}),
    [](const ::testing::TestParamInfo<TFailureCase>& row) { return std::string(row.param.Name); });

TEST_F(SendRequestTest, HalfOpenSocketIsReusedWithoutANewBind) {
    // The failure is used up by the first request, so the second one connects normally.
    layer.FailNext(TCallName::Connect, 10061);
    EXPECT_THROW(Send(u"abc"), EIdSocketError);
    ASSERT_TRUE(HalfOpen());
    const TSocket kept = client.Binding()->Handle();
    // Drops the record of the first request, so the list below covers the second alone. The socket
    // itself stays open.
    layer.ClearCalls();
    ASSERT_TRUE(Send(u"abc"));
    // Socket, Bind and the read-back after the bind are absent, because the half-open socket is
    // already bound.
    EXPECT_EQ(layer.CallNames(),
              (Names{TCallName::Connect, TCallName::GetSockName, TCallName::GetPeerName,
                     TCallName::SendTo, TCallName::Shutdown, TCallName::CloseSocket}));
    EXPECT_EQ(layer.Last(TCallName::SendTo)->Socket, kept);
    EXPECT_TRUE(layer.OpenSockets().empty());
}

TEST_F(SendRequestTest, HalfOpenSocketStaysThroughALookupFailure) {
    // A failure at the bind already leaves a socket open. Changing the host afterwards does not
    // close it, since the client is not connected, and the lookup then fails before the socket is
    // touched.
    layer.FailNext(TCallName::Bind, 10048);
    EXPECT_THROW(Send(u"abc"), EIdCouldNotBindSocket);
    EXPECT_THROW(Send(u"abc", u"nowhere.invalid"), EIdSocketError);
    EXPECT_TRUE(HalfOpen());
    EXPECT_EQ(layer.OpenSockets().size(), 1u);
}

TEST_F(SendRequestTest, AfterAFailedSendTheNextRequestClosesAndReopens) {
    layer.FailNext(TCallName::SendTo, 10065);
    EXPECT_THROW(Send(u"abc"), EIdSocketError);
    ASSERT_TRUE(client.Connected());
    // The handle left by the failed send. The next request has to close it and must not send its
    // own datagram through it.
    const TSocket stale = client.Binding()->Handle();
    layer.ClearCalls();
    ASSERT_TRUE(Send(u"abc"));
    // same host and port: the connect itself disconnects first
    EXPECT_EQ(layer.CallNames(),
              (Names{TCallName::Shutdown, TCallName::CloseSocket, TCallName::Socket,
                     TCallName::Bind, TCallName::GetSockName, TCallName::Connect,
                     TCallName::GetSockName, TCallName::GetPeerName, TCallName::SendTo,
                     TCallName::Shutdown, TCallName::CloseSocket}));
    EXPECT_EQ(layer.Calls[0].Socket, stale);
    EXPECT_NE(layer.Last(TCallName::SendTo)->Socket, stale);
    EXPECT_TRUE(layer.OpenSockets().empty());
}

TEST_F(SendRequestTest, AfterAFailedSendANewPortClosesAtTheSetting) {
    layer.FailNext(TCallName::SendTo, 10065);
    EXPECT_THROW(Send(u"abc", u"127.0.0.1", u"1"), EIdSocketError);
    layer.ClearCalls();
    const TFields fields(u"abc", u"127.0.0.1", u"2");
    ASSERT_TRUE(Send(fields));
    // Setting a different port disconnects at once, so the old socket is shut down before the
    // connect begins. The connect then finds nothing to close and opens a single new socket.
    EXPECT_EQ(layer.CallNames()[0], TCallName::Shutdown);
    EXPECT_EQ(layer.Count(TCallName::Socket), 1);
}

TEST(UDPClient, ChangingHostOrPortDisconnectsOnlyWhenDifferent) {
    TFakeSocketLayer layer;
    TIdUDPClient client(layer);
    client.SetHost(u"127.0.0.1");
    client.SetPort(1);
    client.Connect();
    ASSERT_TRUE(client.Connected());
    // Each request sets both values again, so setting equal ones must leave the connection alone.
    client.SetPort(1);
    client.SetHost(u"127.0.0.1");
    EXPECT_TRUE(client.Connected());
    client.SetPort(2);
    EXPECT_FALSE(client.Connected());

    // Connected again, so that the next change has something to close.
    client.Connect();
    client.SetHost(u"localhost");
    EXPECT_FALSE(client.Connected());
    client.Connect();
    client.SetHost(u"LOCALHOST");  // letter case counts
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(layer.OpenSockets().empty());
}

TEST(UDPClient, DisconnectWhenNotConnectedDoesNothing) {
    TFakeSocketLayer layer;
    TIdUDPClient client(layer);
    // Without an earlier connect there is no socket to give up, and the layer must not be called.
    client.Disconnect();
    EXPECT_TRUE(layer.Calls.empty());
}

TEST(UDPClient, DestructionClosesWhateverIsOpen) {
    TFakeSocketLayer layer;
    {
        // The inner block ends the client's life before the check, while the layer still exists to
        // record the close.
        TIdUDPClient client(layer);
        client.SetHost(u"127.0.0.1");
        client.Connect();
        EXPECT_EQ(layer.OpenSockets().size(), 1u);
    }
    EXPECT_TRUE(layer.OpenSockets().empty());
    {
        TIdUDPClient client(layer);
        client.SetHost(u"127.0.0.1");
        // A half-open client does not count as connected, so a destructor that looked at
        // Connected() alone would leave this socket open.
        layer.FailNext(TCallName::Connect, 10061);
        EXPECT_THROW(client.Connect(), EIdSocketError);
        EXPECT_EQ(layer.OpenSockets().size(), 1u);  // Half-open
    }
    EXPECT_TRUE(layer.OpenSockets().empty());
}

TEST(UDPClient, SendsNonAsciiAsQuestionMarks) {
    TFakeSocketLayer layer;
    TIdUDPClient client(layer);
    client.SetHost(u"127.0.0.1");
    client.Connect();
    // The accented letter is one UTF-16 unit and becomes one question mark. Digest text is plain
    // hex and passes unchanged; a mail address goes through the code page before it is hashed, so
    // it does not lose letters this way.
    client.Send(u"a\u00e9b");
    EXPECT_EQ(layer.Last(TCallName::SendTo)->Data, "a?b");
}

TEST(UDPClient, EmptyAnswerFromTheResolverIsNoData) {
    TFakeSocketLayer layer;
    // Neither an error nor an address. The client has to raise 11004 itself, because there is no
    // first address to take.
    layer.SetName(u"empty.example", TLookupResult{});
    TIdUDPClient client(layer);
    client.SetHost(u"empty.example");
    try {
        client.Connect();
        FAIL();
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 11004);
    }
    // The empty answer is noticed before a socket is opened, as with a name that is not found.
    EXPECT_EQ(layer.Count(TCallName::Socket), 0);
}

}  // namespace
}  // namespace vesk
