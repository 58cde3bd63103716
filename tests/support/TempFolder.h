// A folder of the test's own, named anew for each run and removed with all it holds at the end,
// whatever the test's outcome.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace vesk::support {

class TTempFolder {
public:
    TTempFolder() {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/vesk-test.XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        fPath = name;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// A file's bytes; empty where there is none.
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vesk::support
