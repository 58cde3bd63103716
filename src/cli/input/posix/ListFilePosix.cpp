/*
 * Opens a path with open(2), admits it only when fstat on that same descriptor shows a regular
 * file, then reads it forward with read(2). The descriptor is closed by hand on each refusal after
 * the open, and by the reader's destructor once one holds it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ListFile.h"

namespace vesk::cli {
namespace {

class TPosixListFile final : public TListFile {
public:
    explicit TPosixListFile(int fd) : fFd(fd) {}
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

private:
    int fFd;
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
        // Taken before close, which may itself change errno.
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TPosixListFile>(fd);
}

}  // namespace vesk::cli
