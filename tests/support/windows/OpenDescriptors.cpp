#include <windows.h>

#include "Receiver.h"

namespace vesk::testing {

int OpenDescriptorCount() {
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return int(handles);
}

}  // namespace vesk::testing
