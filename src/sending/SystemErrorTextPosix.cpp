#include <cstring>

#include "sending/Failures.h"

namespace vesk {

std::string SysErrorMessage(int errorCode) {
    char buffer[256];
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace vesk
