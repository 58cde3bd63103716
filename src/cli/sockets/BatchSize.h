// How many datagrams one system call carries at most, out (sendmmsg) or in (recvmmsg), and how
// many segments of one send the system's segmentation offload takes.
#pragma once

namespace vesk::cli {

inline constexpr int LargestBatch = 64;
// what this era's kernels take in one segmented send; older ones take LargestBatch
inline constexpr int LargestSegmentedBatch = 128;

}  // namespace vesk::cli
