// The socket layer over Berkeley sockets: how the system's error numbers read in Winsock's.
#pragma once

#include "sending/SocketAddress.h"

namespace vesk {

// Winsock numbering of a Berkeley errno value; an errno without a Winsock
// counterpart keeps its own number.
int WinsockErrorOfErrno(int errnoValue);
// The lookup result of a failed getaddrinfo; savedErrno matters for EAI_SYSTEM only.
TLookupResult LookupResultOfEai(int eaiCode, int savedErrno);

}  // namespace vesk
