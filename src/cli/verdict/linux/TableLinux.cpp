#include <sys/mman.h>

#include <cstdlib>

#include "verdict/Table.h"

namespace vesk::cli {

namespace {
// below this, the heap's own memory: a huge page would be more than the table
constexpr std::size_t Large = std::size_t(4) << 20;
}  // namespace

void* AllocateTable(std::size_t bytes) noexcept {
    if (bytes < Large) return std::malloc(bytes == 0 ? 1 : bytes);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    // advice, taken where the system has huge pages to give; the table works without them
    madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
}

void FreeTable(void* memory, std::size_t bytes) noexcept {
    if (bytes < Large)
        std::free(memory);
    else
        munmap(memory, bytes);
}

}  // namespace vesk::cli
