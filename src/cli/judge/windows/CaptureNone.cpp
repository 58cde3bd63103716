#include "judge/Capture.h"

namespace vesk::cli {
namespace {

constexpr const char* NoCaptures =
    "this build reads no capture files; judge the service's log with --log";

}  // namespace

// No capture library is built for Windows: a log is the evidence there.
bool CapturesRead() noexcept { return false; }

bool ReadCapture(const std::string&, std::uint16_t, const std::function<void(const TArrival&)>&,
                 TCaptureFacts&, std::string& why) {
    why = NoCaptures;
    return false;
}

bool ReadCapture(std::FILE* file, std::uint16_t, const std::function<void(const TArrival&)>&,
                 TCaptureFacts&, std::string& why) {
    std::fclose(file);
    why = NoCaptures;
    return false;
}

bool WatchCaptures(const std::string&, std::uint16_t, const TWatchEnd&,
                   const std::function<void()>&, const std::function<void(const TArrival&)>&,
                   TCaptureFacts&, long long&, std::string& why) {
    why = "this build watches no interface; judge the service's log with --log";
    return false;
}

}  // namespace vesk::cli
