// Paths of the Winsock layer that only Windows has.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "Fields.h"
#include "Receiver.h"
#include "sending/Failures.h"
#include "sending/IdUDPClient.h"
#include "sending/SendRequest.h"
#include "sending/SocketLayerWinsock.h"

namespace vesk {
namespace {

TEST(Winsock, FunctionMissingFromTheLoadedLibraryIsAStubError) {
    // kernel32 stands in for a socket library that lacks what the client calls
    const auto layer = MakeWinsockSocketLayer(L"kernel32.dll");
    try {
        layer->Startup();
        FAIL() << "started";
    } catch (const EIdWinsockStubError& e) {
        // the system's own text for 10022 (Wine's happens to match the socket error table's)
        const std::string systemText = SysErrorMessage(10022);
        EXPECT_FALSE(systemText.empty());
        EXPECT_EQ(e.Message(),
                  "Error on call to Winsock2 library function WSAStartup: " + systemText);
    }
}

TEST(Winsock, LibraryThatCannotBeLoadedFailsTheStart) {
    const auto layer = MakeWinsockSocketLayer(L"no-such-socket-library.dll");
    EXPECT_THROW(TIdUDPClient client(*layer), EOSError);
}

TEST(Winsock, UnknownNameIsHostNotFound) {
    // a real lookup: only inside the private network namespace, whose resolver says "no such name"
    if (!std::getenv("VESK_IN_PRIVATE_NET")) GTEST_SKIP() << "needs the private network namespace";
    TIdUDPClient client(SystemSocketLayer());
    const support::TFields fields(u"you@example.com", u"nowhere.invalid", u"44023");
    try {
        RunSendRequest(fields, client, TAnsiConverter("1252"), [] {});
        FAIL() << "the lookup succeeded";
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.Message(), "Socket Error # 11001\r\nHost not found.");
    }
    EXPECT_EQ(client.Binding(), nullptr);
}

}  // namespace
}  // namespace vesk
