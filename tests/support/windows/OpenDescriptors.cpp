/*
 * Counts this process's open handles of every kind, not sockets alone.
 */
#include <windows.h>

#include "Receiver.h"

namespace vesk::support {

int OpenDescriptorCount() {
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return int(handles);
}

}  // namespace vesk::support
