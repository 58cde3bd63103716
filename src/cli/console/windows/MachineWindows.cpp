#include <windows.h>

#include "console/Machine.h"

#include "shapes/Records.h"
#include "texts/Utf.h"

namespace vesk::cli {

namespace {

// The version Windows is, as its kernel says it: GetVersionEx answers as the program's
// manifest lets it, RtlGetVersion as it is.
std::string WindowsVersion() {
    using TGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get = ntdll ? reinterpret_cast<TGetVersion>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                           : nullptr;
    if (!get || get(&info) != 0) return "Windows";
    return "Windows " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

}  // namespace

std::string LocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    // The length counts the closing null: "en-US" gives 6, of which 5 are kept. 0 is a failure, 1
    // an empty name.
    if (length <= 1) return "unknown";
    return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(name), length - 1));
}

std::vector<TFigure> MachineFigures() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    const std::string host =
        GetComputerNameW(name, &size)
            ? Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(name), size))
            : "unknown";
    return {Figure(field::MachineHost, host), Figure(field::Kernel, WindowsVersion())};
}

}  // namespace vesk::cli
