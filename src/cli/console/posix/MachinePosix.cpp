#include <sys/utsname.h>

#include <clocale>

#include "console/Machine.h"

namespace vesk::cli {

std::string LocaleName() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? name : "unknown";
}

std::vector<TFigure> MachineFigures() {
    struct utsname names {};
    if (uname(&names) != 0) return {{"host", "host", "unknown"}, {"kernel", "kernel", "unknown"}};
    return {{"host", "host", names.nodename},
            {"kernel", "kernel", std::string(names.sysname) + " " + names.release}};
}

}  // namespace vesk::cli
