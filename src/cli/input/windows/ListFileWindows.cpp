#include <windows.h>

#include "input/ListFile.h"
#include "texts/Utf.h"

namespace vesk::cli {
namespace {

std::string LastError() {
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the fifth argument, hence the
    // cast; on failure the pointer stays null, which LocalFree accepts.
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string why = text ? Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)) : "error";
    LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied", so the words can stand inside a longer
    // line.
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.'))
        why.pop_back();
    return why;
}

// Its size and its time of last writing.
bool Stamp(HANDLE file, LARGE_INTEGER& size, FILETIME& written) {
    return GetFileSizeEx(file, &size) && GetFileTime(file, nullptr, nullptr, &written);
}

class TWindowsListFile final : public TListFile {
public:
    explicit TWindowsListFile(HANDLE file) : fFile(file) { fStamped = Stamp(fFile, fSize, fTime); }
    ~TWindowsListFile() override { CloseHandle(fFile); }
    TWindowsListFile(const TWindowsListFile&) = delete;
    TWindowsListFile& operator=(const TWindowsListFile&) = delete;

    long long Read(char* into, std::size_t size, std::string& why) override {
        DWORD read = 0;
        // ReadFile counts in a 32-bit DWORD: a size of 4 GiB would turn into 0 and look like the
        // end.
        const DWORD asked = size > 1u << 30 ? DWORD(1u << 30) : DWORD(size);
        if (!ReadFile(fFile, into, asked, &read, nullptr)) {
            why = LastError();
            return -1;
        }
        return read;
    }

    bool Rewind(std::string& why) override {
        LARGE_INTEGER start{};
        if (SetFilePointerEx(fFile, start, nullptr, FILE_BEGIN)) return true;
        why = LastError();
        return false;
    }

    bool Unchanged(std::string& why) override {
        LARGE_INTEGER size{};
        FILETIME time{};
        if (!fStamped || !Stamp(fFile, size, time)) {
            why = LastError();
            return false;
        }
        if (size.QuadPart == fSize.QuadPart && CompareFileTime(&time, &fTime) == 0) return true;
        why = ChangedWhileRead;
        return false;
    }

private:
    HANDLE fFile;
    bool fStamped = false;
    LARGE_INTEGER fSize{};
    FILETIME fTime{};
};

}  // namespace

std::unique_ptr<TListFile> OpenListFile(const std::string& path, std::string& why) {
    const std::u16string wide = Utf8ToUtf16(path);
    // others may go on writing, renaming or deleting it: what was read is held
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = LastError();
        return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        why = "not a regular file";
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<TWindowsListFile>(file);
}

}  // namespace vesk::cli
