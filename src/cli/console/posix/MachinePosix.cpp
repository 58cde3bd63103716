#include <sys/utsname.h>

#include <clocale>

#include "console/Machine.h"

#include "shapes/Records.h"

namespace vesk::cli {

std::string LocaleName() {
    // A null locale queries the setting and changes nothing.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? name : "unknown";
}

std::vector<TFigure> MachineFigures() {
    struct utsname names {};
    if (uname(&names) != 0)
        return {Figure(field::MachineHost, "unknown"), Figure(field::Kernel, "unknown")};
    return {Figure(field::MachineHost, names.nodename),
            Figure(field::Kernel, std::string(names.sysname) + " " + names.release)};
}

}  // namespace vesk::cli
