#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sending/StandardDescriptors.h"

namespace vesk {

bool EnsureStandardDescriptors() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // the lowest free number is the closed one itself
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return false;
        }
    }
    return true;
}

}  // namespace vesk
