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

// Winsock error numbers the client itself tells apart.
namespace WinsockError {
constexpr int InvalidArgument = 10022;
constexpr int NotASocket = 10038;
constexpr int MessageTooLong = 10040;
constexpr int NoData = 11004;
}  // namespace WinsockError

// The text of a Winsock error number; empty for a number without one.
std::string SocketErrorText(int number);
// "Socket Error # n\r\ntext"
std::string SocketErrorMessage(int number);
// Raises EIdNotASocket for 10038, EIdSocketError otherwise.
[[noreturn]] void RaiseSocketError(int number);
// The system's own text for an OS error code, without a closing line break.
std::string SysErrorMessage(int errorCode);

}  // namespace vesk
