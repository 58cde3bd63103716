#include <sys/utsname.h>

#include "Machine.h"

namespace vesk::cli {

std::vector<TFigure> MachineFigures() {
    struct utsname names {};
    if (uname(&names) != 0) return {{"host", "host", "unknown"}, {"kernel", "kernel", "unknown"}};
    return {{"host", "host", names.nodename},
            {"kernel", "kernel", std::string(names.sysname) + " " + names.release}};
}

}  // namespace vesk::cli
