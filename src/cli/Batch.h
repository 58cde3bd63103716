// Datagrams out on one connected socket, many in one system call where the system has one.
#pragma once

#include <string>

#include "BatchSize.h"
#include "SocketAddress.h"

namespace vesk::cli {

// Offers count (at most LargestBatch) payloads, in order; gives how many from the front the
// kernel took, or -1 when it took none, with the Winsock number of the error at the front.
int SendBatch(TSocket socket, const std::string* payloads, int count, int& error);

}  // namespace vesk::cli
