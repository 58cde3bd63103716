#include "Failures.h"

#include <utility>

namespace vesk {

// not inlined, so that its return address lies in the code that raised the failure
__attribute__((noinline)) Exception::Exception(std::string message)
    : fMessage(std::move(message)), fRaiseAddress(__builtin_return_address(0)) {}

namespace {

std::string OSErrorMessage(int errorCode) {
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
    switch (number) {
        case 10004: return "Interrupted system call.";
        case 10009: return "Bad file number.";
        case 10013: return "Access denied.";
        case 10014: return "Buffer fault.";
        case 10022: return "Invalid argument.";
        case 10024: return "Too many open files.";
        case 10035: return "Operation would block.";
        case 10036: return "Operation now in progress.";
        case 10037: return "Operation already in progress.";
        case 10038: return "Socket operation on non-socket.";
        case 10039: return "Destination address required.";
        case 10040: return "Message too long.";
        case 10041: return "Protocol wrong type for socket.";
        case 10042: return "Bad protocol option.";
        case 10043: return "Protocol not supported.";
        case 10044: return "Socket type not supported.";
        case 10045: return "Operation not supported on socket.";
        case 10046: return "Protocol family not supported.";
        case 10047: return "Address family not supported by protocol family.";
        case 10048: return "Address already in use.";
        case 10049: return "Cannot assign requested address.";
        case 10050: return "Network is down.";
        case 10051: return "Network is unreachable.";
        case 10052: return "Net dropped connection or reset.";
        case 10053: return "Software caused connection abort.";
        case 10054: return "Connection reset by peer.";
        case 10055: return "No buffer space available.";
        case 10056: return "Socket is already connected.";
        case 10057: return "Socket is not connected.";
        case 10058: return "Cannot send or receive after socket is closed.";
        case 10059: return "Too many references, cannot splice.";
        case 10060: return "Connection timed out.";
        case 10061: return "Connection refused.";
        case 10062: return "Too many levels of symbolic links.";
        case 10063: return "File name too long.";
        case 10064: return "Host is down.";
        case 10065: return "No route to host.";
        case 10066: return "Directory not empty";
        case 11001: return "Host not found.";
        default: return {};
    }
}

std::string SocketErrorMessage(int number) {
    return "Socket Error # " + std::to_string(number) + "\r\n" + SocketErrorText(number);
}

void RaiseSocketError(int number) {
    if (number == WinsockError::NotASocket) throw EIdNotASocket(number);
    throw EIdSocketError(number);
}

}  // namespace vesk
