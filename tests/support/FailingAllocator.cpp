// Memory that runs out, for the tests: preloaded, it counts every allocation the program's main
// makes through malloc, calloc, realloc and the aligned ones (operator new among them), and
// from the Nth on, where VESK_FAIL_ALLOCATION=N, each fails as a machine out of memory fails
// it. With VESK_COUNT_ALLOCATIONS=FILE it writes how many there were to FILE at the end. What
// the C++ runtime sets aside before main (among it, the memory it throws bad_alloc with) is
// not counted: a program that cannot get that far has not started.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<long> Count{0};
std::atomic<bool> InMain{false};

long FailFrom() {
    static const long from = [] {
        const char* text = getenv("VESK_FAIL_ALLOCATION");  // getenv allocates nothing
        return text ? atol(text) : 0L;
    }();
    return from;
}

// Whether this allocation is one that fails.
bool Fails() {
    if (!InMain) return false;
    const long n = ++Count;
    if (FailFrom() <= 0 || n < FailFrom()) return false;
    errno = ENOMEM;
    return true;
}

__attribute__((destructor)) void WriteCount() {
    const char* path = getenv("VESK_COUNT_ALLOCATIONS");
    if (!path) return;
    char text[32];
    const int length = snprintf(text, sizeof text, "%ld\n", Count.load());
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    if (write(fd, text, size_t(length)) < 0) {
        // nothing to be done about it at the end of a process
    }
    close(fd);
}

using TMain = int (*)(int, char**, char**);
TMain ProgramMain = nullptr;

int CountingMain(int argc, char** argv, char** envp) {
    InMain = true;
    return ProgramMain(argc, argv, envp);
}

}  // namespace

extern "C" {

// the C library's start, which calls the program's main once the runtime is set up
int __libc_start_main(TMain main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
    using TStart = int (*)(TMain, int, char**, void (*)(), void (*)(), void (*)(), void*);
    const auto start = reinterpret_cast<TStart>(dlsym(RTLD_NEXT, "__libc_start_main"));
    ProgramMain = main;
    return start(CountingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void* malloc(size_t size) { return Fails() ? nullptr : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return Fails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* old, size_t size) {
    return size != 0 && Fails() ? nullptr : __libc_realloc(old, size);
}
void* memalign(size_t alignment, size_t size) {
    return Fails() ? nullptr : __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (Fails()) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
