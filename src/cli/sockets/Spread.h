// vesk listen --sockets: many sockets on one address and port, each received on a thread of
// its own so that the system's work and the copies spread over the cores, handed to the run as
// one socket; what each socket took comes in the order it took it, so a source (which the
// system keeps on one socket) keeps its order.
#pragma once

#include <cstdint>
#include <memory>

#include "sockets/ListenSocket.h"
#include "texts/IPv4Address.h"

namespace vesk::cli {

inline constexpr int MostListenSockets = 64;

// count sockets where the system lets them share a port (SharesPorts), else one; as
// OpenListenSocket otherwise. A port of 0 is the one the system gives the first.
std::unique_ptr<TListenSocket> OpenListenSockets(TIPv4 address, std::uint16_t port,
                                                 double quietSeconds, long long receiveBuffer,
                                                 bool coalesce, int count, TOpenFailure& failure);

}  // namespace vesk::cli
