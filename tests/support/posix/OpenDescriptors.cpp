/*
 * Counts open descriptors by listing /proc/self/fd, where each has an entry; gives 0 if that
 * cannot be opened.
 */
#include <dirent.h>

#include "Receiver.h"

namespace vesk::support {

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++count;
        ::closedir(d);
        --count;  // the directory's own descriptor
    }
    return count;
}

}  // namespace vesk::support
