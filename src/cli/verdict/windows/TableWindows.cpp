#include <cstdlib>

#include "verdict/Table.h"

namespace vesk::cli {

// Windows gives large pages only to an account with the right to lock pages: the heap's memory
void* AllocateTable(std::size_t bytes) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }
void FreeTable(void* memory, std::size_t) noexcept { std::free(memory); }

}  // namespace vesk::cli
