// Where the verdict's table of a list lives: a large one in memory the system may back with
// huge pages, since a lookup lands anywhere in it and each page it lands on must be found first
// (a list of ten million addresses is half a gigabyte: a hundred and thirty thousand small
// pages, two hundred and seventy huge ones).
#pragma once

#include <cstddef>
#include <new>

namespace vesk::cli {

// bytes of memory, or null where there is none; freed by FreeTable with the same size
void* AllocateTable(std::size_t bytes) noexcept;
void FreeTable(void* memory, std::size_t bytes) noexcept;

template <class T>
struct TTableAllocator {
    using value_type = T;
    TTableAllocator() = default;
    template <class U>
    TTableAllocator(const TTableAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* memory = AllocateTable(n * sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) noexcept { FreeTable(memory, n * sizeof(T)); }
    template <class U>
    bool operator==(const TTableAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace vesk::cli
