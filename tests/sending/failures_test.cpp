#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

#include "sending/Failures.h"
#include "sending/SocketLayer.h"
#include "texts/Utf.h"

namespace vesk {
namespace {

TEST(SocketErrorMessage, NumberThenItsTextAfterALineBreak) {
    EXPECT_EQ(SocketErrorMessage(10061), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(SocketErrorMessage(10022), "Socket Error # 10022\r\nInvalid argument.");
    EXPECT_EQ(SocketErrorMessage(11001), "Socket Error # 11001\r\nHost not found.");
    EXPECT_EQ(SocketErrorMessage(10066), "Socket Error # 10066\r\nDirectory not empty");
    // A number without text still gets its line break, so the message ends in \r\n with nothing
    // after it.
    EXPECT_EQ(SocketErrorMessage(11002), "Socket Error # 11002\r\n");
    EXPECT_EQ(SocketErrorMessage(0), "Socket Error # 0\r\n");
    EXPECT_EQ(SocketErrorMessage(10067), "Socket Error # 10067\r\n");
}

TEST(SocketErrorMessage, EveryNumberInTheTableHasText) {
    for (int n : {10004, 10009, 10013, 10014, 10022, 10024})
        EXPECT_FALSE(SocketErrorText(n).empty()) << n;
    // There are no gaps from 10035 to 10066. The loop below probes just outside, at 10034 and
    // 10067, and on both sides of 11001, which does have text.
    for (int n = 10035; n <= 10066; ++n) EXPECT_FALSE(SocketErrorText(n).empty()) << n;
    for (int n : {10000, 10001, 10005, 10034, 10067, 11000, 11002, 11003, 11004})
        EXPECT_TRUE(SocketErrorText(n).empty()) << n;
}

TEST(RaiseSocketError, NotASocketIsItsOwnKindOfSocketError) {
    try {
        RaiseSocketError(10038);
        FAIL();
    } catch (const EIdNotASocket& e) {
        EXPECT_EQ(e.Message(), "Socket Error # 10038\r\nSocket operation on non-socket.");
        EXPECT_EQ(e.LastError(), 10038);
    }
    EXPECT_THROW(RaiseSocketError(10061), EIdSocketError);
    // The check above would also pass for EIdNotASocket, which derives from EIdSocketError. The
    // derived handler must therefore stand first here, or the base handler would take that case
    // unnoticed.
    try {
        RaiseSocketError(10061);
    } catch (const EIdNotASocket&) {
        FAIL() << "10061 is not 10038";
    } catch (const EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), 10061);
    }
}

template <typename Kind, typename Base>
void ExpectDerives() {
    static_assert(std::is_base_of_v<Base, Kind>);
}

TEST(FailureKinds, FormTheTreeWithTheirMessages) {
    ExpectDerives<EOSError, Exception>();
    ExpectDerives<EIdException, Exception>();
    ExpectDerives<EIdSocketError, EIdException>();
    ExpectDerives<EIdNotASocket, EIdSocketError>();
    ExpectDerives<EIdWinsockStubError, EIdException>();
    ExpectDerives<EIdSocketHandleError, EIdException>();
    ExpectDerives<EIdCouldNotBindSocket, EIdSocketHandleError>();
    ExpectDerives<EIdPackageSizeTooBig, EIdSocketHandleError>();
    ExpectDerives<EIdNotAllBytesSent, EIdSocketHandleError>();
    // A handler for EIdSocketError does not catch EIdSocketHandleError; their common base here is
    // EIdException.
    static_assert(!std::is_base_of_v<EIdSocketError, EIdSocketHandleError>);

    EXPECT_EQ(EIdCouldNotBindSocket().Message(),
              "Could not bind socket. Address and port are already in use.");
    EXPECT_EQ(EIdPackageSizeTooBig().Message(), "Package Size Too Big.");
    EXPECT_EQ(EIdNotAllBytesSent().Message(), "Not all bytes sent.");
    EXPECT_EQ(EIdWinsockStubError("getaddrinfo", "An invalid argument was supplied.").Message(),
              "Error on call to Winsock2 library function getaddrinfo: An invalid argument was "
              "supplied.");
    EXPECT_STREQ(EIdNotAllBytesSent().ClassName(), "EIdNotAllBytesSent");
    EXPECT_STREQ(EIdNotASocket(10038).ClassName(), "EIdNotASocket");
    EXPECT_STREQ(Exception("x").ClassName(), "Exception");
}

TEST(FailureKinds, SystemErrorCarriesCodeAndSystemText) {
    // Code 0 has a fixed message with neither number nor system text.
    EXPECT_EQ(EOSError(0).Message(), "OS 機能呼び出しの失敗");
    const EOSError e(EIO);
    EXPECT_EQ(e.ErrorCode(), EIO);
    EXPECT_EQ(e.Message(),
              "システムエラー。コード：" + std::to_string(EIO) + ".\r\n" + SysErrorMessage(EIO));
    // Without this, the comparison above would also hold if the system text were empty on both
    // sides.
    EXPECT_FALSE(SysErrorMessage(EIO).empty());
}

}  // namespace
}  // namespace vesk
