// The failure kinds the send request raises, with their messages.
#pragma once

#include <exception>
#include <string>

namespace vesk {

// Root of every failure kind; the message is UTF-8.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const char* what() const noexcept override { return fMessage.c_str(); }
    const std::string& Message() const noexcept { return fMessage; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    // The return address of this constructor: inside the constructor of the kind raised, or
    // at the raise itself for a plain Exception. The last-resort report names it.
    const void* RaiseAddress() const noexcept { return fRaiseAddress; }

private:
    std::string fMessage;
    const void* fRaiseAddress;
};

// A kind's name, as the error display and the command line report it.
#define VESK_CLASS_NAME(Name) \
    const char* ClassName() const noexcept override { return #Name; }

// A kind that adds nothing but its name.
#define VESK_FAILURE_KIND(Name, Base) \
    class Name : public Base {        \
    public:                           \
        using Base::Base;             \
        VESK_CLASS_NAME(Name)         \
    }

// Leaves a handler quietly: the error display shows nothing for it.
VESK_FAILURE_KIND(EAbort, Exception);

class EOSError : public Exception {
public:
    explicit EOSError(int errorCode);
    VESK_CLASS_NAME(EOSError)
    int ErrorCode() const noexcept { return fErrorCode; }

private:
    int fErrorCode;
};

VESK_FAILURE_KIND(EIdException, Exception);

class EIdSocketError : public EIdException {
public:
    explicit EIdSocketError(int lastError);
    VESK_CLASS_NAME(EIdSocketError)
    int LastError() const noexcept { return fLastError; }

private:
    int fLastError;
};

class EIdNotASocket : public EIdSocketError {
public:
    using EIdSocketError::EIdSocketError;
    VESK_CLASS_NAME(EIdNotASocket)
};

class EIdWinsockStubError : public EIdException {
public:
    // systemText: the system's own text for error 10022
    EIdWinsockStubError(const std::string& functionName, const std::string& systemText);
    VESK_CLASS_NAME(EIdWinsockStubError)
};

VESK_FAILURE_KIND(EIdSocketHandleError, EIdException);

class EIdCouldNotBindSocket : public EIdSocketHandleError {
public:
    EIdCouldNotBindSocket();
    VESK_CLASS_NAME(EIdCouldNotBindSocket)
};

class EIdPackageSizeTooBig : public EIdSocketHandleError {
public:
    EIdPackageSizeTooBig();
    VESK_CLASS_NAME(EIdPackageSizeTooBig)
};

class EIdNotAllBytesSent : public EIdSocketHandleError {
public:
    EIdNotAllBytesSent();
    VESK_CLASS_NAME(EIdNotAllBytesSent)
};

#undef VESK_FAILURE_KIND
#undef VESK_CLASS_NAME

// Winsock error numbers by name, as the socket layers yield them.
namespace WinsockError {
constexpr int Unnumbered = 0;
constexpr int NotEnoughMemory = 8;
constexpr int Interrupted = 10004;
constexpr int BadFile = 10009;
constexpr int AccessDenied = 10013;
constexpr int BufferFault = 10014;
constexpr int InvalidArgument = 10022;
constexpr int TooManyOpenFiles = 10024;
constexpr int WouldBlock = 10035;
constexpr int InProgress = 10036;
constexpr int AlreadyInProgress = 10037;
constexpr int NotASocket = 10038;
constexpr int DestinationRequired = 10039;
constexpr int MessageTooLong = 10040;
constexpr int WrongProtocolType = 10041;
constexpr int BadProtocolOption = 10042;
constexpr int ProtocolNotSupported = 10043;
constexpr int SocketTypeNotSupported = 10044;
constexpr int OperationNotSupported = 10045;
constexpr int ProtocolFamilyNotSupported = 10046;
constexpr int AddressFamilyNotSupported = 10047;
constexpr int AddressInUse = 10048;
constexpr int AddressNotAvailable = 10049;
constexpr int NetworkDown = 10050;
constexpr int NetworkUnreachable = 10051;
constexpr int NetworkReset = 10052;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int NoBufferSpace = 10055;
constexpr int IsConnected = 10056;
constexpr int NotConnected = 10057;
constexpr int ShutDown = 10058;
constexpr int TooManyReferences = 10059;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int Loop = 10062;
constexpr int NameTooLong = 10063;
constexpr int HostDown = 10064;
constexpr int HostUnreachable = 10065;
constexpr int NotEmpty = 10066;
constexpr int TooManyUsers = 10068;
constexpr int DiskQuota = 10069;
constexpr int Stale = 10070;
constexpr int Remote = 10071;
constexpr int TypeNotFound = 10109;
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
constexpr int NoRecovery = 11003;
constexpr int NoData = 11004;
}  // namespace WinsockError

// The Winsock numbers whose texts the program shows, with those texts.
struct TSocketErrorText {
    int Number;
    const char* Text;
};
inline constexpr TSocketErrorText SocketErrorTexts[] = {
    {WinsockError::Interrupted, "Interrupted system call."},
    {WinsockError::BadFile, "Bad file number."},
    {WinsockError::AccessDenied, "Access denied."},
    {WinsockError::BufferFault, "Buffer fault."},
    {WinsockError::InvalidArgument, "Invalid argument."},
    {WinsockError::TooManyOpenFiles, "Too many open files."},
    {WinsockError::WouldBlock, "Operation would block."},
    {WinsockError::InProgress, "Operation now in progress."},
    {WinsockError::AlreadyInProgress, "Operation already in progress."},
    {WinsockError::NotASocket, "Socket operation on non-socket."},
    {WinsockError::DestinationRequired, "Destination address required."},
    {WinsockError::MessageTooLong, "Message too long."},
    {WinsockError::WrongProtocolType, "Protocol wrong type for socket."},
    {WinsockError::BadProtocolOption, "Bad protocol option."},
    {WinsockError::ProtocolNotSupported, "Protocol not supported."},
    {WinsockError::SocketTypeNotSupported, "Socket type not supported."},
    {WinsockError::OperationNotSupported, "Operation not supported on socket."},
    {WinsockError::ProtocolFamilyNotSupported, "Protocol family not supported."},
    {WinsockError::AddressFamilyNotSupported, "Address family not supported by protocol family."},
    {WinsockError::AddressInUse, "Address already in use."},
    {WinsockError::AddressNotAvailable, "Cannot assign requested address."},
    {WinsockError::NetworkDown, "Network is down."},
    {WinsockError::NetworkUnreachable, "Network is unreachable."},
    {WinsockError::NetworkReset, "Net dropped connection or reset."},
    {WinsockError::ConnectionAborted, "Software caused connection abort."},
    {WinsockError::ConnectionReset, "Connection reset by peer."},
    {WinsockError::NoBufferSpace, "No buffer space available."},
    {WinsockError::IsConnected, "Socket is already connected."},
    {WinsockError::NotConnected, "Socket is not connected."},
    {WinsockError::ShutDown, "Cannot send or receive after socket is closed."},
    {WinsockError::TooManyReferences, "Too many references, cannot splice."},
    {WinsockError::TimedOut, "Connection timed out."},
    {WinsockError::ConnectionRefused, "Connection refused."},
    {WinsockError::Loop, "Too many levels of symbolic links."},
    {WinsockError::NameTooLong, "File name too long."},
    {WinsockError::HostDown, "Host is down."},
    {WinsockError::HostUnreachable, "No route to host."},
    {WinsockError::NotEmpty, "Directory not empty"},
    {WinsockError::HostNotFound, "Host not found."},
};
// The numbers the socket layers yield that the program shows with no text after them.
inline constexpr int SocketErrorsWithoutText[] = {
    WinsockError::Unnumbered,   WinsockError::NotEnoughMemory, WinsockError::TooManyUsers,
    WinsockError::DiskQuota,    WinsockError::Stale,           WinsockError::Remote,
    WinsockError::TypeNotFound, WinsockError::TryAgain,        WinsockError::NoRecovery,
    WinsockError::NoData};

// Whether the program shows a number as it should: with its text, or as one that has none.
constexpr bool IsShownSocketError(int number) {
    for (const TSocketErrorText& row : SocketErrorTexts)
        if (row.Number == number) return true;
    for (const int without : SocketErrorsWithoutText)
        if (without == number) return true;
    return false;
}

// The text of a Winsock error number; empty for a number without one.
std::string SocketErrorText(int number);
// "Socket Error # n\r\ntext"
std::string SocketErrorMessage(int number);
// Raises EIdNotASocket for 10038, EIdSocketError otherwise.
[[noreturn]] void RaiseSocketError(int number);
// The system's own text for an OS error code, without a closing line break.
std::string SysErrorMessage(int errorCode);

}  // namespace vesk
