#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MappedFile.h"

namespace vesk::cli {
namespace {

class TPosixMappedFile final : public TMappedFile {
public:
    TPosixMappedFile(void* data, std::size_t size) : fData(data), fSize(size) {}
    ~TPosixMappedFile() override {
        if (fSize > 0) ::munmap(fData, fSize);
    }
    std::string_view Bytes() const noexcept override {
        return {static_cast<const char*>(fData), fSize};
    }

private:
    void* fData;
    std::size_t fSize;
};

}  // namespace

std::unique_ptr<TMappedFile> MapFile(const std::string& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    const auto size = std::size_t(info.st_size);
    void* data = nullptr;
    if (size > 0) {
        data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            why = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
    }
    ::close(fd);
    return std::make_unique<TPosixMappedFile>(data, size);
}

}  // namespace vesk::cli
