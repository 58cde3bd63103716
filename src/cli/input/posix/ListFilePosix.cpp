#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/ListFile.h"

namespace vesk::cli {
namespace {

bool Same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class TPosixListFile final : public TListFile {
public:
    TPosixListFile(int fd, const struct stat& opened) : fFd(fd), fOpened(opened) {}
    ~TPosixListFile() override { ::close(fFd); }
    TPosixListFile(const TPosixListFile&) = delete;
    TPosixListFile& operator=(const TPosixListFile&) = delete;

    long long Read(char* into, std::size_t size, std::string& why) override {
        for (;;) {
            // A count below size is no sign of the end; only 0 is, for a size above 0.
            const ssize_t n = ::read(fFd, into, size);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            return -1;
        }
    }

    bool Rewind(std::string& why) override {
        if (::lseek(fFd, 0, SEEK_SET) == 0) return true;
        why = std::strerror(errno);
        return false;
    }

    bool Unchanged(std::string& why) override {
        struct stat now {};
        if (::fstat(fFd, &now) != 0) {
            why = std::strerror(errno);
            return false;
        }
        // not its status's time, which a removed name moves too
        if (now.st_size == fOpened.st_size && Same(now.st_mtim, fOpened.st_mtim)) return true;
        why = ChangedWhileRead;
        return false;
    }

private:
    int fFd;
    const struct stat fOpened;
};

}  // namespace

std::unique_ptr<TListFile> OpenListFile(const std::string& path, std::string& why) {
    // a FIFO opened without O_NONBLOCK waits for a writer: it is looked at first, then refused
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TPosixListFile>(fd, info);
}

}  // namespace vesk::cli
