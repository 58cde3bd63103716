#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "console/Stop.h"
#include "page/WholeFile.h"

namespace vesk::cli {
namespace {

int WriteAll(int fd, std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const unsigned piece = unsigned(left < (1u << 30) ? left : (1u << 30));
        const int n = _write(fd, data, piece);
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        left -= std::size_t(n);
    }
    return 0;
}

// A name beside path that nothing holds yet, made and opened in one step.
int MakeFresh(const std::string& path, std::string& part) {
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".part-%08x", unsigned(random()));
        part = path + suffix;
        const int fd =
            _open(part.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

int WriteWhole(const std::string& path, std::string_view text) {
    // a device (NUL, CON) is written where it is
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) == 0 && !(status.st_mode & _S_IFREG)) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return errno;
        int failure = std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0 : errno;
        if (std::fclose(file) != 0 && failure == 0) failure = errno;
        return failure;
    }
    std::string part;
    const int fd = MakeFresh(path, part);
    if (fd < 0) return errno;
    const TFileInTheMaking making(part.c_str());
    int failure = WriteAll(fd, text);
    if (_close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    if (failure == 0) failure = EACCES;
    std::remove(part.c_str());
    return failure;
}

}  // namespace vesk::cli
