#include "judge/Capture.h"

namespace vesk::cli {

// No capture library is built for Windows: a log is the evidence there.
bool CapturesRead() noexcept { return false; }

bool ReadCapture(const std::string&, std::uint16_t, const std::function<void(const TArrival&)>&,
                 TCaptureFacts&, std::string& why) {
    why = "this build reads no capture files; judge the service's log with --log";
    return false;
}

bool ReadCapture(std::FILE* file, std::uint16_t, const std::function<void(const TArrival&)>&,
                 TCaptureFacts&, std::string& why) {
    std::fclose(file);
    why = "this build reads no capture files; judge the service's log with --log";
    return false;
}

}  // namespace vesk::cli
