// How many datagrams one system call carries at most, out (sendmmsg) or in (recvmmsg).
#pragma once

namespace vesk::cli {

inline constexpr int LargestBatch = 64;

}  // namespace vesk::cli
