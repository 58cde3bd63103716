#include "sending/Failures.h"

#include <utility>

namespace vesk {

// not inlined, so that its return address lies in the code that raised the failure
__attribute__((noinline)) Exception::Exception(std::string message)
    : fMessage(std::move(message)), fRaiseAddress(__builtin_return_address(0)) {}

namespace {

std::string OSErrorMessage(int errorCode) {
    // Code 0 names no system error, so a fixed text stands alone, without number or system text.
    if (errorCode == 0) return "OS 機能呼び出しの失敗";
    return "システムエラー。コード：" + std::to_string(errorCode) + ".\r\n" +
           SysErrorMessage(errorCode);
}

}  // namespace

EOSError::EOSError(int errorCode) : Exception(OSErrorMessage(errorCode)), fErrorCode(errorCode) {}

EIdSocketError::EIdSocketError(int lastError)
    : EIdException(SocketErrorMessage(lastError)), fLastError(lastError) {}

EIdWinsockStubError::EIdWinsockStubError(const std::string& functionName,
                                         const std::string& systemText)
    : EIdException("Error on call to Winsock2 library function " + functionName + ": " +
                   systemText) {}

EIdCouldNotBindSocket::EIdCouldNotBindSocket()
    : EIdSocketHandleError("Could not bind socket. Address and port are already in use.") {}

EIdPackageSizeTooBig::EIdPackageSizeTooBig() : EIdSocketHandleError("Package Size Too Big.") {}

EIdNotAllBytesSent::EIdNotAllBytesSent() : EIdSocketHandleError("Not all bytes sent.") {}

std::string SocketErrorText(int number) {
    for (const TSocketErrorText& row : SocketErrorTexts)
        if (row.Number == number) return row.Text;
    // An unlisted number gives an empty text, not a failure.
    return {};
}

std::string SocketErrorMessage(int number) {
    // 10061 gives "Socket Error # 10061", a line break and "Connection refused."; 11002 has no
    // text, so its message ends at the line break.
    return "Socket Error # " + std::to_string(number) + "\r\n" + SocketErrorText(number);
}

void RaiseSocketError(int number) {
    // EIdNotASocket derives from EIdSocketError, so a handler for the latter catches both, and
    // LastError still gives 10038.
    if (number == WinsockError::NotASocket) throw EIdNotASocket(number);
    throw EIdSocketError(number);
}

}  // namespace vesk
